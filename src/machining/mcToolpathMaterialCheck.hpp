#pragma once

#include "util/utMessage.hpp"

#include <vector>

class mcMaterialBlock;
class mcToolpath;

// The message to show after the material setup changed (`changed`) or was checked: that every toolpath
// must be recalculated, or which of the toolpaths cut deeper than the material. Empty when there is
// nothing to say.
utMessage CheckToolpathsAgainstMaterial(const std::vector<const mcToolpath*>& toolpaths,
                                        const mcMaterialBlock& material, bool changed);
