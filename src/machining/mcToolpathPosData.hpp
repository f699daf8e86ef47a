#pragma once

#include "util/utPersistent.hpp"
#include "util/utRange.hpp"

#include <optional>
#include <string_view>

class mcMaterialBlock;
struct utBox3D;
class utSettingsStore;

// Per toolpath: the safe and start gaps above the material surface and the home point in machine
// coordinates, with the units they are in. A plain record: panels edit its fields directly.
class mcToolpathPosData : public utPersistent {
    UT_DECLARE_PERSISTENT(mcToolpathPosData)
public:
    bool inMM = true;
    // Sane gaps and home coordinates in millimetres (see utRange::OfLength); the settings read others
    // as the defaults.
    static constexpr utRange kGapRange{0.001, 1000.0};
    static constexpr utRange kHomeRange{-100000.0, 100000.0};
    // Farthest the home point may lie from the material in X and Y, in millimetres: the toolpath file
    // sends the machine there.
    static constexpr double kHomeReach = 10000.0;

    double safeZGap = 6.0;
    double startZGap = 6.0;
    float homeX = 0.0f;
    float homeY = 0.0f;
    float homeZ = 20.0f;

    // Why no machine should be sent to this record over a material block spanning materialBox (in the
    // record's units): a gap or home coordinate out of range or not a number, a home far from the
    // material, or a home below the safe height, from which the first move would run through the
    // material. None when it is sound. Without a block only the ranges are checked.
    std::optional<std::string_view> Fault(const utBox3D& materialBox) const;

    // The gaps as machine Z over the given material block.
    double AbsoluteSafeZ(const mcMaterialBlock& material) const;
    double AbsoluteStartZ(const mcMaterialBlock& material) const;

    // Converts the gaps and the home point when the units change.
    void SetUnits(bool toMM);

    // Keys InMM, SafeZGap, StartZGap, HomeX, HomeY, HomeZ.
    void SaveSettings(utSettingsStore& store, std::string_view section) const;
    // Each key defaults to the current value; the record is then converted to the job's units.
    void LoadSettings(const utSettingsStore& store, std::string_view section, bool jobInMM);

    // Reads the record in the units it was stored in: its owner converts it to the job's units (see
    // mcToolpath::SetUnits), together with whatever else is in those units.
    void Serialize(utArchive& archive) override;
};
