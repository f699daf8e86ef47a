#pragma once

// The closed range of sane values of a number that the user, the settings or a file gives. A value
// that is not a number lies in no range.
struct utRange {
    double low = 0.0;
    double high = 0.0;

    constexpr bool Contains(double value) const { return value >= low && value <= high; }
    // A range of lengths stated in millimetres, in millimetres or in inches.
    constexpr utRange OfLength(bool inMM) const
    {
        constexpr double kInchesPerMillimetre = 1.0 / 25.4;
        return inMM ? *this : utRange{low * kInchesPerMillimetre, high * kInchesPerMillimetre};
    }
};
