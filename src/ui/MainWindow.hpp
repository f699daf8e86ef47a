#pragma once

#include "ui/TaskPanelHost.hpp"
#include "ui/uiJobEnd.hpp"
#include "ui/uiProgressFactory.hpp"

#include <QMainWindow>
#include <QPointer>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

class GraphicsViewWidget;
class HelpWindow;
class LumoraApp;
class QDockWidget;
class QLabel;
class QMdiSubWindow;
class QToolBar;
class QuillonMdiClient;
class TaskPanel;
class ViewActions;
class uiProgressWindow;

// The main window: menus (one set without a document, one with), the steps and view toolbars, the
// status bar with the prompt, job size and cursor panes, the "Start Up" pane with the task panel,
// and the work area that shows the document's 3-D view as a tab over the program's logo. It drives
// the application core and shows what it answers. Long jobs run on the core's job runner, whose
// progress the status bar shows; meanwhile the window repaints and takes input, and every command
// that would change the document is disabled (the carving panel stays: a new Calculate replaces the
// running one).
class MainWindow : public QMainWindow, public TaskPanelHost {
    Q_OBJECT
public:
    explicit MainWindow(LumoraApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Width of the "Start Up" pane on a screen of that many dots per inch.
    static int StartUpPaneWidth(double dotsPerInch);
    // The size pane's text: "Size: W x H units", or a blank.
    static QString JobSizeText(bool show, double width, double height, bool inMM);

    // Opens a picture or project as Open, the recent files, dropped files and the command line do:
    // nothing while the document is busy; a changed job is closed only when the user lets it go (see
    // MayCloseJob). The picture or project is read on the job runner with the progress display; the
    // window shows the outcome (a failure's message) when the job ends. False when the open was not
    // tried; true also when it waits for the save of the job it replaces.
    bool OpenPath(const std::filesystem::path& path);
    // Whether the open job may be closed: a job without changes may (Go); for a changed one the user is
    // asked "Save changes to <name>?" and may discard the changes (Go), cancel and keep the job (Stay),
    // or save it (through Save As for a job without a project file): the save runs on the job runner
    // (Saving), and afterSaved follows once it succeeded; a save that fails or is cancelled keeps the job.
    enum class CloseAnswer { Go, Stay, Saving };
    CloseAnswer MayCloseJob(std::function<void()> afterSaved);
    // Shows a task step, 1 to 4; steps two to four fall back to step one without a document.
    void StartStep(int step);
    int CurrentStep() const { return m_step; }
    // Shows a form that belongs to no step (the material setup of a new job, the home and safe-Z
    // setup) below the step buttons, closing the current form.
    void ShowFormInTaskPanel(QWidget* form, const QString& caption);

    void ResetForNewProject();
    void SetStepButtons(bool one, bool two, bool three, bool four);
    void SetJobSizeText(bool show, double width, double height);

    void SelectStep(int step) override;
    void MarkStep(int step) override;
    void UpdateStepButtons() override;
    void RefreshViews() override;
    void ViewDownZAndFit() override;
    void ShowJobSize() override;

    // The status bar's progress displays, which follow the job runner's progress.
    uiProgressFactory& Progress() { return m_progress; }
    // The 3-D view of the document, opened in the work area when there is none.
    GraphicsViewWidget* EnsureView();
    void PostViewDownZ();
    void OnDocumentChanged(unsigned changes);

    LumoraApp& App() const { return m_app; }
    QAction* CommandAction(int id) const;
    GraphicsViewWidget* ViewWidget() const;
    TaskPanel& Tasks() const { return *m_tasks; }
    QLabel& JobSizePane() const { return *m_sizePane; }
    QLabel& CursorPane() const { return *m_cursorPane; }
    QDockWidget& StartUpPane() const { return *m_dock; }
    // The window that shows the guide, made when first asked for.
    HelpWindow& Help();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The progress display and the commands' states follow the job runner.
    void FollowJobRunner();
    QAction* AddCommand(int id, const std::function<void()>& run);
    void CreateCommands();
    void BuildMenus();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateStartUpPane();
    void RebuildRecentFiles();
    void UpdateCommandStates();
    void UpdateTitle();
    QWidget* CreateStepForm(int step);
    void CloseDocumentView();

    void Open();
    // What an open ends with: the new document's view and first step, or the message of a failure.
    void ShowOpened(const LumoraResult& opened);
    // Opens the first of the files dropped that wait for their turn.
    void OpenNextQueued();
    void CloseProject();
    // Closes the job without asking.
    void DiscardJob();
    // Each starts the save of the project on the job runner, asking for the name when there is none
    // (Save As) and whether to replace a read-only file; saved then hears whether it was written. The
    // outcome's message is shown, and the title and recent files follow.
    using SaveEnd = std::function<void(bool saved)>;
    void Save(SaveEnd saved = {});
    void SaveAs(SaveEnd saved = {});
    void OpenToolDatabase();
    // The material setup of a new job (closing the project), or of the job as it is.
    void ShowMaterialSetup(bool newJob);
    // The material setup form, on a job already closed for a new job.
    void ShowMaterialSetupForm(bool newJob);
    // The toolpath commands: the save step, the time summary, the home and safe-Z setup. The first two
    // beep without a toolpath.
    void ShowSaveToolpath();
    void SaveProjectTo(const std::filesystem::path& path, SaveEnd saved);
    // Opens the path without asking about the open job.
    void StartOpening(const std::filesystem::path& path);
    void ShowToolpathTiming();
    void ShowHomeAndSafeZ();
    void ShowPreviewPanel();
    // Shows a panel that belongs to no step; when it closes the current step's form comes back.
    template <class Form> void ShowClosablePanel(Form* form, const QString& caption);
    void ShowAbout();
    void OpenPageSetting(const char* entry, const char* defaultAddress);

    LumoraApp& m_app;
    uiProgressFactory m_progress;
    std::unique_ptr<uiProgressWindow> m_progressDisplay;
    uiJobEnd m_jobEnd;
    std::map<int, QAction*> m_commands;
    QList<QAction*> m_recentActions;
    ViewActions* m_viewActions;
    QuillonMdiClient* m_workArea;
    QPointer<QMdiSubWindow> m_viewWindow;
    QPointer<GraphicsViewWidget> m_view;
    QPointer<HelpWindow> m_help;
    // The window was asked to close while a file was being written: it closes once the save has ended.
    bool m_closeWhenSaved = false;
    // Files dropped on the window that open once the one opening before them is open.
    std::deque<std::filesystem::path> m_queuedOpens;
    TaskPanel* m_tasks = nullptr;
    QDockWidget* m_dock = nullptr;
    QToolBar* m_stepsBar = nullptr;
    QToolBar* m_viewBar = nullptr;
    QLabel* m_sizePane = nullptr;
    QLabel* m_cursorPane = nullptr;
    int m_step = 1;
};
