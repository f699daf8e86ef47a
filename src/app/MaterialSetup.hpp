#pragma once

#include "machining/mcMaterialBlock.hpp"
#include "util/utPoint2D.hpp"

// The material setup panel's working state without its widgets: a copy of the material block, the
// job size locked to the aspect the job had when the panel opened, and the switch of units, which
// converts the numbers or only relabels them. LumoraApp::ApplyMaterialSetup takes the result.
class MaterialSetup {
public:
    // What the panel's fields hold apart from the job size.
    struct Fields {
        bool inMM = false;
        double thickness = 0.0;
        mcXYOrigin xyOrigin = mcXYOrigin::LowerLeft;
        utPoint2D origin{0.0, 0.0};
        bool zOriginOnSurface = true;
    };

    MaterialSetup(const mcMaterialBlock& block, bool convertOnUnits);

    const mcMaterialBlock& Block() const { return m_block; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    // Flips at every switch of units since the last Apply.
    bool UnitsToggled() const { return m_unitsToggled; }
    // The origin point as the fields show it: (0, 0) for an empty block.
    utPoint2D Origin() const;

    // A width typed: the height follows the aspect. False when there is no aspect to keep (the block
    // was empty at opening); the height then stays as it is. SetHeight likewise.
    bool SetWidth(double width);
    bool SetHeight(double height);

    // Sets the block from the fields and the job size; false, leaving the block as it was, when the
    // width, height or thickness is 0 or less.
    bool Read(const Fields& fields);

    // The units of `typed.inMM` chosen. False, changing nothing, when the block is in them already.
    // Otherwise the block takes the fields as typed and is then converted to the new units, or only
    // relabelled when the panel does not convert; the job size follows the block.
    bool SwitchUnits(const Fields& typed);

    // After Apply: the units switched so far have been taken into account.
    void Applied() { m_unitsToggled = false; }

private:
    bool HasAspect() const { return m_aspect > 0.0; }

    mcMaterialBlock m_block;
    double m_width;
    double m_height;
    double m_aspect; // width over height at opening; 0 when the block was empty
    bool m_convertOnUnits;
    bool m_unitsToggled = false;
};
