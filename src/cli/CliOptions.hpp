#pragma once

#include "machining/mcMaterialBlock.hpp"
#include "relief/Picture.hpp"
#include "relief/PictureAdjustments.hpp"

#include <optional>
#include <string>
#include <vector>

class LumoraApp;

// What the command line asked for; unset options take the values the desktop program would use.
struct CliOptions {
    // The output name that sends the G-code to standard output.
    static constexpr const char* kStandardOutput = "-";

    std::string input;
    std::string output;
    std::string post;
    std::string project;
    std::string preview;
    std::string previewSize = "1280x800";
    std::string view = "iso";
    std::string material;
    std::string units;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> dpi;
    std::optional<double> thickness;
    std::string zZero;
    std::string origin;
    std::string tool;
    std::string vbit;
    std::optional<double> passDepth;
    std::optional<double> feed;
    std::optional<double> plunge;
    std::string rateUnits;
    std::optional<int> spindle;
    std::optional<int> toolNumber;
    std::optional<double> depth;
    std::optional<double> spacing;
    std::optional<double> angle;
    std::optional<bool> crossHatch;
    std::optional<bool> invert;
    std::optional<int> contrast;
    std::optional<double> clearance;
    std::vector<std::string> transparent;
    std::string crop;
    std::optional<int> turn; // degrees clockwise
    std::vector<std::string> flip; // "h" or "v", each as often as given
    std::optional<int> brightness;
    std::optional<double> gamma;
    bool autoLevels = false;
    std::optional<bool> highResPreview;
    bool force = false;
    bool json = false;
    bool quiet = false;

    struct PixelSize {
        int width = 0;
        int height = 0;
    };
    struct VBit {
        double angle = 0.0;
        double diameter = 0.0;
    };
    struct TransparentColour {
        PictureColour colour;
        int tolerance = 0;
    };
    // The option texts as values; none for a text the option does not take.
    static std::optional<PixelSize> ParsePreviewSize(const std::string& text);
    static std::optional<VBit> ParseVBit(const std::string& text);
    static std::optional<TransparentColour> ParseTransparent(const std::string& text);
    // X,Y,WIDTH,HEIGHT: a position from the top-left corner and a size of at least one pixel.
    static std::optional<PictureRect> ParseCrop(const std::string& text);
    // The picture adjustments asked for; checked against the picture once it is open.
    PictureAdjustments Adjustments() const;
    // The rate-unit codes by the names that RateUnitName gives them, and the short "ft/min".
    static std::optional<int> ParseRateUnits(const std::string& name);
    static mcXYOrigin ParseOrigin(const std::string& name);

    // The job's units: those asked for, else the stored material's.
    bool JobInMM(const LumoraApp& app) const;
    // A problem with the options that parsing could not see, against the application's stored
    // values; none when they are usable.
    std::optional<std::string> Problem(const LumoraApp& app) const;

private:
    // Numbers of the options outside their sane ranges.
    std::optional<std::string> NumberProblem(const LumoraApp& app) const;
    // Outputs written over the input or over each other.
    std::optional<std::string> FileProblem() const;
};
