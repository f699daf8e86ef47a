#pragma once

#include "machining/mcProgress.hpp"

#include <memory>
#include <string_view>

class CarvingParameters;
class mcMaterialBlock;
class mcSimulationDisplay;
class utSettingsStore;
class v3dGraphicsView;
class v3dPreviewSettings;

// The application's state that the document works with but does not own: one set for the whole run.
struct LumoraWorkspace {
    utSettingsStore& settings;
    mcMaterialBlock& material;
    CarvingParameters& carving;
    v3dPreviewSettings& preview;
};

// What changed in the document, as flags: the window updates its step buttons, title and view from
// them instead of polling.
enum LumoraDocChange : unsigned {
    kPictureChanged = 1u << 0,  // picture and picture relief replaced, resized or made transparent
    kToolpathChanged = 1u << 1, // toolpath and tool copy made or dropped
    kPreviewChanged = 1u << 2,  // preview relief made, cut or dropped
    kModifiedChanged = 1u << 3,
    kBusyChanged = 1u << 4,
    kSizeConfirmedChanged = 1u << 5,
    kShownChanged = 1u << 6, // another of picture relief, preview relief or toolpath is to be shown
};

// What the document asks of the program around it: the desktop window or the command line.
class LumoraDocHost {
public:
    virtual ~LumoraDocHost() = default;

    // Opens the progress display, with its Cancel button, showing text; null for none. Used by jobs run
    // on the document's own thread (the command line's); the desktop program runs its jobs on the job
    // runner, whose signals drive its display.
    virtual std::unique_ptr<mcProgress> OpenProgress(std::string_view text)
    {
        (void)text;
        return nullptr;
    }
    // The 3-D view, opened when there is none yet; null when none can be had.
    virtual v3dGraphicsView* View() = 0;
    // Where the preview simulation shows itself, on the document's thread; null for nowhere.
    virtual mcSimulationDisplay* SimulationDisplay() = 0;
    // After a picture or project was opened: the view looks down Z.
    virtual void ShowPlanView() {}
    // After the document changed; `changes` holds LumoraDocChange flags.
    virtual void DocumentChanged(unsigned changes) { (void)changes; }
    // True once the user asked to stop everything (Ctrl-C on the command line): work that has no
    // progress display of its own (writing files, painting the view) stops at its next check, and no
    // output replaces its target.
    virtual bool Interrupted() const { return false; }
};
