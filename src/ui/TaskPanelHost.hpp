#pragma once

// What a task-panel form asks of the main window around it. The steps are numbered 1 to 4: "Open
// Image", "Set Material Size", "Set Cutting Parameters", "Preview & Save Toolpath".
class TaskPanelHost {
public:
    virtual ~TaskPanelHost() = default;

    // Shows the step's form in place of the current one. Queued: the form that asks is destroyed
    // only after its handler has returned.
    virtual void SelectStep(int step) = 0;
    // Marks the step's button as the current one without changing the form.
    virtual void MarkStep(int step) = 0;
    // Updates the step buttons' enabled states from the document.
    virtual void UpdateStepButtons() = 0;
    // Redraws the 3-D view.
    virtual void RefreshViews() = 0;
    // The 3-D view looks down Z and fits the scene, then redraws.
    virtual void ViewDownZAndFit() = 0;
    // The status bar's size pane shows the job size of the material block, or a blank without a document.
    virtual void ShowJobSize() = 0;

protected:
    TaskPanelHost() = default;
    TaskPanelHost(const TaskPanelHost&) = default;
    TaskPanelHost& operator=(const TaskPanelHost&) = default;
};
