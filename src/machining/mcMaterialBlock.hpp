#pragma once

#include "util/utBox3D.hpp"
#include "util/utPersistent.hpp"
#include "util/utPoint2D.hpp"
#include "util/utRange.hpp"

#include <cstdint>
#include <string_view>

class utSettingsStore;

// Where the machine's X/Y zero lies on the block.
enum class mcXYOrigin : std::int32_t {
    LowerLeft = 0,
    LowerRight = 1,
    UpperRight = 2,
    UpperLeft = 3,
    Centre = 4,
};

// The stock being carved: its box in machine coordinates, the job's units (millimetres when InMM()),
// where X/Y zero lies on it and whether Z zero is its top surface or its bottom. After every Set the
// box spans z from -thickness to 0 with Z zero on the surface, from 0 to thickness otherwise, and the
// chosen origin point of the block is the point given to Set.
class mcMaterialBlock : public utPersistent {
    UT_DECLARE_PERSISTENT(mcMaterialBlock)
public:
    // Sane sizes and coordinates, in millimetres (see utRange::OfLength).
    static constexpr utRange kSideRange{0.01, 10000.0};
    static constexpr utRange kThicknessRange{0.01, 1000.0};
    static constexpr utRange kCoordinateRange{-100000.0, 100000.0};

    bool InMM() const { return m_inMM; }
    bool ZOriginOnSurface() const { return m_zOriginOnSurface; }
    const utBox3D& Box() const { return m_box; }
    mcXYOrigin XYOrigin() const { return m_xyOrigin; }

    // Sizes along z, x and y; 0 for an empty box.
    double Thickness() const { return m_box.Thickness(); }
    double Width() const { return m_box.Width(); }
    double Height() const { return m_box.Height(); }

    // The machine Z of a height above the surface (negative for a depth below it).
    double AbsoluteZ(double heightAboveSurface) const;

    // The point of the block chosen as X/Y zero; UNSET for an empty box.
    utPoint2D OriginPoint() const;
    // The lower-left corner of a block of the given size whose chosen origin point is `origin`.
    static utPoint2D LowerLeftFromOrigin(mcXYOrigin xyOrigin, const utPoint2D& origin, double width, double height);

    // False, changing nothing, when width, height or thickness is 0 or less.
    bool Set(bool inMM, double width, double height, double thickness, mcXYOrigin xyOrigin, const utPoint2D& origin,
             bool zOriginOnSurface);
    // Rebuilds the z range from the current thickness when the flag changes; x and y stay.
    void SetZOriginOnSurface(bool onSurface);
    // Rebuilds the z range for a new thickness, x and y unchanged. False, changing nothing, for an
    // empty box or a thickness of 0 or less.
    bool SetThickness(double thickness);
    // Switches the job's units. With `convert` the block keeps its physical size and its origin point
    // (scaled by 25.4 or 1/25.4); without it, or for an empty box, only the flag changes.
    void SetUnits(bool inMM, bool convert);
    // Forgets the extent; flags and origin choice stay.
    void ClearBox() { m_box.Reset(); }

    // Whether the box is empty or has sane sizes and coordinates; a box read from a file that is neither
    // belongs to a damaged file.
    bool IsSane() const;

    // Keys InMM, ZOriginOnSurface, XYOrigin and MinX ... MaxZ; nothing is written for an empty box.
    void SaveSettings(utSettingsStore& store, std::string_view section) const;
    // Each flag defaults to its current value. The XY origin comes from "XYOrigin", or from the older
    // "XYOriginInBlc" (true: lower-left, false: centre); the corners default to (0, 0, 0) and
    // (100, 100, 10), as does a box that is not sane. False when the stored box was not sane.
    bool LoadSettings(const utSettingsStore& store, std::string_view section);

    void Serialize(utArchive& archive) override;

private:
    bool m_inMM = false;
    bool m_zOriginOnSurface = true;
    utBox3D m_box;
    mcXYOrigin m_xyOrigin = mcXYOrigin::LowerLeft;
};
