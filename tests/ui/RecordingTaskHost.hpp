#pragma once

#include "ui/TaskPanelHost.hpp"

#include <vector>

// The main window as a form sees it, recording the requests that the carving form makes.
class RecordingTaskHost final : public TaskPanelHost {
public:
    void SelectStep(int step) override { selectedSteps.push_back(step); }
    void MarkStep(int) override {}
    void UpdateStepButtons() override { ++stepButtonUpdates; }
    void RefreshViews() override { ++refreshes; }
    void ViewDownZAndFit() override {}
    void ShowJobSize() override {}

    std::vector<int> selectedSteps;
    int stepButtonUpdates = 0;
    int refreshes = 0;
};
