/*
 * Runs the program's main window: it turns the command table into QActions, places them in the
 * menus, the two toolbars and the start-up task panel, and enables or checks them from the
 * application's state. Opening, saving and previewing run as jobs of the application's job runner;
 * m_jobEnd.Then attaches what the window does when each job ends, and the runner's signals drive
 * the progress window and the command states. The task panel holds one step form at a time, and
 * the closable panels return to the current step when they close. Replacing or closing a project
 * always goes through MayCloseJob, which may start a save and continue through a callback once the
 * save succeeds. The 3-D view is made on demand in the work area and removed with its document.
 */
#include "ui/MainWindow.hpp"

#include "app/LumoraApp.hpp"
#include "machining/mcToolpath.hpp"
#include "relief/rlfRelief.hpp"
#include "ui/CSimulationForm.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/HelpWindow.hpp"
#include "ui/ImageDialog.hpp"
#include "ui/LumoraCommands.hpp"
#include "ui/QuillonMdiClient.hpp"
#include "ui/SheetForm.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/ToolDatabaseDialog.hpp"
#include "ui/ToolingParametersDialog.hpp"
#include "ui/ToolpathPosForm.hpp"
#include "ui/ToolpathSaveForm.hpp"
#include "ui/ToolpathSummaryForm.hpp"
#include "ui/ViewActions.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiPanelDialog.hpp"
#include "ui/uiProgressWindow.hpp"
#include "ui/uiToolbarIcon.hpp"
#include "util/LumoraVersion.hpp"
#include "util/utFormat.hpp"
#include "util/utSettingsStore.hpp"
#include "util/utUnits.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace LumoraCommand;

namespace {

// One filter lists project files together with the picture formats, so both kinds can be picked
// from the same Open dialog.
constexpr const char* kOpenFilter = "Image Files (*.lmr *.bmp *.jpg *.gif *.tif *.png *.jpeg)";
constexpr const char* kProjectFilter = "Lumora (*.lmr)";
// Settings section where the home page and forum addresses can be overridden; OpenPageSetting
// reads entries from it.
constexpr const char* kPagesSection = "Settings";
// Shown whenever the status bar's temporary message becomes empty, so the bar never stays blank.
constexpr const char* kReadyText = "Ready";

// These three arrays run in parallel: index i holds the command, icon and title of step i + 1.
constexpr std::array<int, TaskPanel::kStepCount> kStepCommands{kStepOpenImage, kStepMaterialSize, kStepCuttingParameters,
                                                                kStepPreviewSave};
constexpr std::array<const char*, TaskPanel::kStepCount> kStepIcons{uiArtwork::kStepOpenImage, uiArtwork::kStepMaterialSize,
                                                                     uiArtwork::kStepCuttingParameters,
                                                                     uiArtwork::kStepPreviewSave};
constexpr std::array<const char*, TaskPanel::kStepCount> kStepTitles{"Open Image", "Set Material Size",
                                                                      "Set Cutting Parameters", "Preview & Save Toolpath"};

// The preview quality commands, standard to best.
constexpr std::array<int, 3> kQualityCommands{kStandardQualityPreview, kHighQualityPreview, kBestQualityPreview};

// Gives a quality command's index in kQualityCommands: standard 0, high 1, best 2. An id not in
// the list yields 3, the array's size. The index is both the level passed to SetSimulationQuality
// and what UpdateCommandStates compares with SimulationQuality.
int QualityOfCommand(int id)
{
    return static_cast<int>(std::find(kQualityCommands.begin(), kQualityCommands.end(), id) - kQualityCommands.begin());
}

// Paths pass through std::string in both directions; PathOf below is the reverse conversion.
QString PathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::filesystem::path PathOf(const QString& text)
{
    return std::filesystem::path(text.toStdString());
}

} // namespace

// The body's order matters: every command must exist before the toolbars, the start-up pane and
// the menus look it up through CommandAction, and UpdateCommandStates uses m_stepsBar and m_tasks,
// so it runs only after they are made. The window then takes 90% of the screen's available size,
// e.g. 1920 x 1040 becomes 1728 x 936.
MainWindow::MainWindow(LumoraApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_progress(statusBar())
    , m_jobEnd(app.Runner(), *this)
    , m_viewActions(new ViewActions(app.Settings(), this))
    , m_workArea(new QuillonMdiClient(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowIcon(QIcon(uiArtwork::kAppIcon));
    setAcceptDrops(true);
    m_workArea->SetBackgroundPicture(uiArtwork::kLogo, uiArtwork::kLogoSize);
    m_workArea->setAccessibleName(QStringLiteral("Work area"));
    setCentralWidget(m_workArea);

    CreateStatusBar();
    CreateCommands();
    CreateToolBars();
    CreateStartUpPane();
    BuildMenus();
    UpdateTitle();
    UpdateCommandStates();
    FollowJobRunner();
    if (const QScreen* shown = screen())
        resize(shown->availableSize() * 9 / 10);
}

MainWindow::~MainWindow()
{
    // A job still running shows itself in this window's view: it stops before the view goes.
    m_app.StopJob();
    // The progress display is released first, and the view actions are detached so that they no
    // longer refer to a view being destroyed along with the window.
    m_progressDisplay.reset();
    m_viewActions->SetView(nullptr);
}

// Maps the runner's signals onto the window. m_progress.Open may return no display, so every use
// of m_progressDisplay checks it first; pressing Cancel on the display cancels the runner's job.
void MainWindow::FollowJobRunner()
{
    JobRunner& runner = m_app.Runner();
    connect(&runner, &JobRunner::ProgressOpened, this, [this, &runner](const QString& text) {
        m_progressDisplay = m_progress.Open(text.toStdString());
        if (m_progressDisplay)
            connect(m_progressDisplay.get(), &uiProgressWindow::CancelPressed, &runner, &JobRunner::Cancel);
    });
    connect(&runner, &JobRunner::ProgressMoved, this, [this](int percent) {
        if (m_progressDisplay)
            m_progressDisplay->SetPos(percent, true);
    });
    connect(&runner, &JobRunner::ProgressClosed, this, [this] { m_progressDisplay.reset(); });
    connect(&runner, &JobRunner::StateChanged, this, [this] { UpdateCommandStates(); });
    // Quitting waited for the save that ran: the window closes now, or asks again about a job whose
    // save failed.
    connect(&runner, &JobRunner::Finished, this, [this] {
        // std::exchange clears the flag, so only one close follows a given save; the close is
        // posted so that it runs after this Finished handler has returned.
        if (std::exchange(m_closeWhenSaved, false))
            QTimer::singleShot(0, this, &QWidget::close);
    });
}

// Scales 300 pixels at 96 dpi to the screen, with 140 as the floor: 144 dpi gives 450, while 40
// dpi would give 125 and so yields 140.
int MainWindow::StartUpPaneWidth(double dotsPerInch)
{
    return std::max(140, static_cast<int>(300.0 * dotsPerInch / 96.0));
}

// A hidden size is a single space, which keeps the pane's text non-empty. Millimetres are shown
// with 3 decimals and inches with 4, followed by the unit's name, as in "Size: <width> x <height>
// <unit>".
QString MainWindow::JobSizeText(bool show, double width, double height, bool inMM)
{
    if (!show)
        return QStringLiteral(" ");
    const int decimals = inMM ? 3 : 4;
    return QStringLiteral("Size: %1 x %2 %3")
        .arg(QString::fromStdString(FormatNumber(width, 0, decimals, 1)),
             QString::fromStdString(FormatNumber(height, 0, decimals, 1)), QString::fromStdString(UnitName(inMM)));
}

// The table text is split at its tab: the part before becomes the menu label and the part after,
// if any, becomes the shortcut, so "&Open...\tCtrl+O" gives the label "&Open..." and Ctrl+O. The
// id is kept in the action's data, and registering the same id again replaces the map entry.
QAction* MainWindow::AddCommand(int id, const std::function<void()>& run)
{
    const LumoraCommandText* command = FindLumoraCommand(id);
    const QStringList parts = QString::fromUtf8(command->text).split('\t');
    auto* action = new QAction(parts.front(), this);
    action->setData(id);
    action->setStatusTip(QString::fromUtf8(command->prompt));
    if (parts.size() > 1)
        action->setShortcut(QKeySequence(parts[1]));
    connect(action, &QAction::triggered, this, run);
    m_commands[id] = action;
    return action;
}

// The window's own commands are looked up first; any other id is handed to the view actions, so a
// single lookup serves menus, toolbars and state updates alike.
QAction* MainWindow::CommandAction(int id) const
{
    const auto found = m_commands.find(id);
    if (found != m_commands.end())
        return found->second;
    return m_viewActions->Action(id);
}

// Both close ids run CloseProject; BuildMenus shows only one of them, depending on whether a
// document is open.
void MainWindow::CreateCommands()
{
    AddCommand(kOpen, [this] { Open(); });
    AddCommand(kCloseWithoutDocument, [this] { CloseProject(); });
    AddCommand(kCloseProject, [this] { CloseProject(); });
    AddCommand(kSave, [this] { Save(); });
    AddCommand(kSaveAs, [this] { SaveAs(); });
    AddCommand(kExit, [this] { close(); });
    QAction* toolbar = AddCommand(kToolbar, [this] {
        // Both toolbars follow the steps bar's visibility, so they are always shown or hidden
        // together.
        const bool show = !m_stepsBar->isVisible();
        m_stepsBar->setVisible(show);
        m_viewBar->setVisible(show);
    });
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    QAction* toggle = AddCommand(kTogglePreviewToolpath, [this] {
        // The views are redrawn only when the document actually switched between preview and
        // toolpath, but the states are updated either way so that the check mark matches the
        // document.
        if (LumoraDoc* doc = m_app.Document(); doc && doc->TogglePreviewAndToolpath())
            RefreshViews();
        UpdateCommandStates();
    });
    toggle->setCheckable(true);
    QAction* highRes = AddCommand(kHighResolutionPreview, [this] {
        // Starts a job; the callback runs when the job ends, and the UpdateCommandStates just
        // after the start shows the window as busy at once.
        m_jobEnd.Then(m_app.StartToggleHighResPreview(), [this](const LumoraResult& toggled) {
            uiShowMessage(this, toggled.message);
            UpdateCommandStates();
            RefreshViews();
        });
        UpdateCommandStates();
    });
    highRes->setCheckable(true);
    QAction* live = AddCommand(kLivePreview, [this] {
        m_app.SetLivePreviewOn(!m_app.LivePreviewOn());
        // A carving form that is showing is told about the switch, so that its own controls follow
        // the new live-preview setting.
        if (auto* carving = qobject_cast<ToolingParametersDialog*>(m_tasks->Form()))
            carving->FollowLivePreviewSwitch();
        UpdateCommandStates();
    });
    live->setCheckable(true);
    QAction* simulationTime = AddCommand(kSimulationTime, [this] {
        m_app.Preview().displaySimulationTime = !m_app.Preview().displaySimulationTime;
        UpdateCommandStates();
    });
    simulationTime->setCheckable(true);
    addAction(simulationTime); // its key works with or without a menu
    AddCommand(kPreviewToolpaths, [this] { ShowPreviewPanel(); });
    QAction* everyRetract = AddCommand(kUpdateEveryRetract, [this] {
        m_app.Preview().updateEveryRetract = !m_app.Preview().updateEveryRetract;
        UpdateCommandStates();
    });
    everyRetract->setCheckable(true);
    for (const int id : kQualityCommands) {
        // Each quality command captures its own id, and QualityOfCommand turns that id into the
        // level to set.
        QAction* quality = AddCommand(id, [this, id] {
            m_app.Preview().SetSimulationQuality(QualityOfCommand(id), m_app.Settings());
            UpdateCommandStates();
        });
        quality->setCheckable(true);
    }
    AddCommand(kToolDatabase, [this] { OpenToolDatabase(); });
    AddCommand(kSaveToolpath, [this] { ShowSaveToolpath(); });
    AddCommand(kToolpathTiming, [this] { ShowToolpathTiming(); });
    AddCommand(kToolpathPosition, [this] { ShowHomeAndSafeZ(); });
    AddCommand(kNewJob, [this] { ShowMaterialSetup(true); });
    AddCommand(kSetMaterialSize, [this] { ShowMaterialSetup(false); });
    for (std::size_t i = 0; i < kStepCommands.size(); ++i) {
        // Loop index i runs step i + 1, with the matching icon from kStepIcons.
        QAction* step = AddCommand(kStepCommands[i], [this, i] { StartStep(static_cast<int>(i) + 1); });
        step->setIcon(ToolbarIcon(kStepIcons[i], uiArtwork::kStepIconSize));
    }
    AddCommand(kHelpContents, [this] { Help().ShowPage(); });
    AddCommand(kWhatsNew, [this] { Help().ShowPage(m_app.DataFolder() / "Help" / "WhatsNew" / "WhatsNew.htm"); });
    // The address is read from the settings, falling back on the built-in default when no entry
    // exists.
    AddCommand(kHomePage, [this] { OpenPageSetting("HomePage", "https://quillon.example/"); });
    AddCommand(kUserForum, [this] { OpenPageSetting("UserForum", "https://forum.quillon.example/lumora/"); });
    AddCommand(kAbout, [this] { ShowAbout(); });

    // Only these three view actions get icons, as they are the ones placed on the view toolbar.
    m_viewActions->Action(ViewActions::kViewDownZ)->setIcon(ToolbarIcon(uiArtwork::kViewDownZ, uiArtwork::kViewIconSize));
    m_viewActions->Action(ViewActions::kViewIsometric)
        ->setIcon(ToolbarIcon(uiArtwork::kViewIsometric, uiArtwork::kViewIconSize));
    m_viewActions->Action(ViewActions::kZoomToFit)->setIcon(ToolbarIcon(uiArtwork::kZoomToFit, uiArtwork::kViewIconSize));
}

// Rebuilds the whole menu bar from the current state: Save, Save As, most View items and the Tasks
// and Toolpaths menus appear only while a document is open, and the File menu shows one of the two
// close ids. It runs again after every open, save and discard, because its contents depend on
// them.
void MainWindow::BuildMenus()
{
    const bool withDocument = m_app.Document() != nullptr;
    QMenuBar* bar = menuBar();
    bar->clear();
    bar->setAccessibleName(QStringLiteral("Menu Bar"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(CommandAction(kNewJob));
    file->addAction(CommandAction(kOpen));
    file->addAction(CommandAction(withDocument ? kCloseProject : kCloseWithoutDocument));
    if (withDocument) {
        file->addAction(CommandAction(kSave));
        file->addAction(CommandAction(kSaveAs));
    }
    file->addSeparator();
    file->addAction(CommandAction(kSetMaterialSize));
    file->addSeparator();
    // The recent-file entries come from RebuildRecentFiles; the separator after them is added only
    // when there is at least one.
    for (QAction* recent : m_recentActions)
        file->addAction(recent);
    if (!m_recentActions.isEmpty())
        file->addSeparator();
    file->addAction(CommandAction(kExit));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->addAction(CommandAction(kToolbar));
    if (withDocument) {
        view->addSeparator();
        view->addAction(CommandAction(kTogglePreviewToolpath));
        view->addAction(CommandAction(kHighResolutionPreview));
        view->addAction(CommandAction(kLivePreview));
        view->addAction(CommandAction(kSimulationTime));
        view->addSeparator();
        view->addAction(CommandAction(kPreviewToolpaths));
        view->addAction(CommandAction(kUpdateEveryRetract));
        for (const int id : kQualityCommands)
            view->addAction(CommandAction(id));
        view->addSeparator();
        for (QAction* action : m_viewActions->Actions())
            view->addAction(action);
    }

    if (withDocument) {
        QMenu* tasks = bar->addMenu(QStringLiteral("T&asks"));
        for (const int id : kStepCommands)
            tasks->addAction(CommandAction(id));
        QMenu* toolpaths = bar->addMenu(QStringLiteral("Tool&paths"));
        toolpaths->addAction(CommandAction(kSaveToolpath));
        toolpaths->addAction(CommandAction(kToolpathTiming));
        toolpaths->addSeparator();
        toolpaths->addAction(CommandAction(kToolpathPosition));
    }
    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->addAction(CommandAction(kToolDatabase));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(CommandAction(kHelpContents));
    help->addAction(CommandAction(kWhatsNew));
    help->addAction(CommandAction(kHomePage));
    help->addAction(CommandAction(kUserForum));
    help->addSeparator();
    help->addAction(CommandAction(kAbout));
}

void MainWindow::CreateToolBars()
{
    // The steps bar shows the four step commands, and the view bar shows the three view actions
    // that received icons in CreateCommands.
    m_stepsBar = addToolBar(QStringLiteral("Steps"));
    m_stepsBar->setObjectName(QStringLiteral("StepsToolBar"));
    m_stepsBar->setIconSize(uiArtwork::kStepIconSize);
    for (const int id : kStepCommands)
        m_stepsBar->addAction(CommandAction(id));
    m_viewBar = addToolBar(QStringLiteral("View"));
    m_viewBar->setObjectName(QStringLiteral("ViewToolBar"));
    m_viewBar->setIconSize(uiArtwork::kViewIconSize);
    for (const int id : {ViewActions::kViewDownZ, ViewActions::kViewIsometric, ViewActions::kZoomToFit})
        m_viewBar->addAction(CommandAction(id));
}

void MainWindow::CreateStatusBar()
{
    // Two permanent panes hold the job size and the cursor position; their minimum widths keep
    // them steady while their text changes.
    QStatusBar* bar = statusBar();
    // Assistive tools read the panes by what they show; what they are for is their description.
    m_sizePane = new QLabel(QStringLiteral(" "), bar);
    m_sizePane->setAccessibleDescription(QStringLiteral("Job size"));
    m_sizePane->setMinimumWidth(220);
    m_cursorPane = new QLabel(QStringLiteral(" "), bar);
    m_cursorPane->setAccessibleDescription(QStringLiteral("Cursor position"));
    m_cursorPane->setMinimumWidth(280);
    bar->addPermanentWidget(m_sizePane);
    bar->addPermanentWidget(m_cursorPane);
    // An empty message means a temporary one has ended or been cleared; it is replaced by
    // kReadyText.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& message) {
        if (message.isEmpty())
            bar->showMessage(kReadyText);
    });
    bar->showMessage(kReadyText);
}

void MainWindow::CreateStartUpPane()
{
    // The task panel is given the four step actions in step order, so its buttons and the toolbar
    // share the same enabled states.
    std::array<QAction*, TaskPanel::kStepCount> steps{};
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i] = CommandAction(kStepCommands[i]);
    m_tasks = new TaskPanel(steps);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_tasks);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    m_dock = new QDockWidget(QStringLiteral("Start Up"), this);
    m_dock->setObjectName(QStringLiteral("StartUpPane"));
    // Movable and floatable only: the dock has no close button, so the start-up pane cannot be
    // hidden that way.
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_dock->setWidget(scroll);
    // Falls back on 96 dpi when the window has no screen yet, which makes the pane 300 pixels
    // wide.
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    m_dock->setMinimumWidth(140);
    addDockWidget(Qt::LeftDockWidgetArea, m_dock);
    resizeDocks({m_dock}, {StartUpPaneWidth(dpi)}, Qt::Horizontal);
}

void MainWindow::RebuildRecentFiles()
{
    // The old actions are deleted before new ones are made; BuildMenus must then run to put the
    // new ones in the File menu.
    qDeleteAll(m_recentActions);
    m_recentActions.clear();
    int number = 1;
    for (const std::filesystem::path& path : m_app.RecentFiles()) {
        // Entries are numbered from 1 with a mnemonic, e.g. "&1 cat.lmr"; the label shows only the
        // file name, and the status tip shows the full path.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(number++).arg(PathText(path.filename())), this);
        action->setData(kRecentFile);
        action->setStatusTip(PathText(path));
        // The path is captured by value, so the entry keeps working even after the recent-files
        // list changes.
        connect(action, &QAction::triggered, this, [this, path] { OpenPath(path); });
        m_recentActions.append(action);
    }
}

// Most commands are off while a job runs, and the project commands also need a document.
// Preview/toolpath switching needs both a preview relief and a toolpath.
void MainWindow::UpdateCommandStates()
{
    const LumoraDoc* doc = m_app.Document();
    const bool busy = m_app.IsBusy();
    for (const int id : {kOpen, kNewJob, kSetMaterialSize, kToolDatabase, kHighResolutionPreview, kSaveToolpath,
                         kToolpathTiming, kToolpathPosition, kPreviewToolpaths})
        CommandAction(id)->setEnabled(!busy);
    CommandAction(kUpdateEveryRetract)->setChecked(m_app.Preview().updateEveryRetract);
    for (const int id : kQualityCommands)
        CommandAction(id)->setChecked(QualityOfCommand(id) == m_app.Preview().SimulationQuality());
    for (const int id : {kCloseProject, kSave, kSaveAs})
        CommandAction(id)->setEnabled(doc && !busy);
    CommandAction(kCloseWithoutDocument)->setEnabled(doc && !busy);
    for (QAction* recent : m_recentActions)
        recent->setEnabled(!busy);
    QAction* toggle = CommandAction(kTogglePreviewToolpath);
    toggle->setEnabled(!busy && doc && doc->PreviewRelief() && doc->Toolpath());
    toggle->setChecked(doc && doc->PreviewShown());
    CommandAction(kHighResolutionPreview)->setChecked(m_app.HighResPreview());
    CommandAction(kLivePreview)->setChecked(m_app.LivePreviewOn());
    CommandAction(kSimulationTime)->setChecked(m_app.Preview().displaySimulationTime);
    // Before the window is first shown, isVisible is false for the toolbars as well, so the check
    // mark is kept on instead of reading as hidden.
    CommandAction(kToolbar)->setChecked(m_stepsBar->isVisible() || !isVisible());
    m_viewActions->UpdateStates();
    // The carving panel takes a new Calculate, which replaces the running carving; a file being opened or
    // saved is not replaced.
    if (QWidget* form = m_tasks->Form())
        form->setEnabled(!busy
                         || (m_app.Running() == LumoraApp::RunningJob::Carving
                             && qobject_cast<ToolingParametersDialog*>(form)));
    UpdateStepButtons();
}

void MainWindow::UpdateTitle()
{
    const LumoraDoc* doc = m_app.Document();
    setWindowTitle(doc ? PathText(doc->Path().filename()) + QStringLiteral("[*] - Lumora") : QStringLiteral("Lumora"));
    setWindowModified(doc && doc->IsModified());
    if (m_viewWindow && doc)
        m_viewWindow->setWindowTitle(PathText(doc->Path().filename()));
}

void MainWindow::SetStepButtons(bool one, bool two, bool three, bool four)
{
    // The four flags map to steps 1 to 4 through kStepCommands.
    const std::array<bool, TaskPanel::kStepCount> enabled{one, two, three, four};
    for (std::size_t i = 0; i < enabled.size(); ++i)
        CommandAction(kStepCommands[i])->setEnabled(enabled[i]);
}

void MainWindow::UpdateStepButtons()
{
    const LumoraDoc* doc = m_app.Document();
    const bool idle = !m_app.IsBusy();
    // Step 1 needs only an idle application; step 2 also needs a document; step 3 also needs
    // CanShowStepThree. Step 4 depends on CanShowStepFour alone, without the idle check.
    SetStepButtons(idle, idle && doc, idle && doc && doc->CanShowStepThree(), doc && doc->CanShowStepFour());
}

void MainWindow::ResetForNewProject()
{
    // Clears the task panel and leaves only step 1 enabled, until the next UpdateCommandStates
    // recomputes the step buttons.
    m_tasks->Clear();
    SetStepButtons(true, false, false, false);
}

void MainWindow::SetJobSizeText(bool show, double width, double height)
{
    m_sizePane->setText(JobSizeText(show, width, height, m_app.Material().InMM()));
}

void MainWindow::ShowJobSize()
{
    const mcMaterialBlock& material = m_app.Material();
    // The size is shown only while a document is open and its material box is not empty; otherwise
    // the pane is blank.
    SetJobSizeText(m_app.Document() && !material.Box().IsEmpty(), material.Width(), material.Height());
    // A point read before a change of size or units is no longer where it was said to be.
    m_cursorPane->setText(QStringLiteral(" "));
}

QWidget* MainWindow::CreateStepForm(int step)
{
    // Step 1 is the image dialog, whose callback posts Open so that the file dialog appears after
    // the form's handler has returned. Step 2 edits the open document's material, step 3 is the
    // carving parameters, and any other number gets the toolpath save form.
    uiPanelDialog* form = nullptr;
    switch (step) {
    case 1: form = new ImageDialog(m_app, *this, m_view, [this] { QTimer::singleShot(0, this, &MainWindow::Open); }); break;
    case 2: form = new SheetForm(m_app, m_app.Document(), *this, false, true); break;
    case 3: form = new ToolingParametersDialog(m_app, *this); break;
    default: form = new ToolpathSaveForm(m_app, *this); break;
    }
    form->SetBackgroundColour(TaskPanel::GroupColour());
    return form;
}

void MainWindow::ShowMaterialSetup(bool newJob)
{
    // With newJob, unsaved changes are asked about first. startNewJob checks busy again, because
    // after a Save answer it runs later, once that save has succeeded.
    if (m_app.IsBusy())
        return;
    if (newJob) {
        const auto startNewJob = [this] {
            if (m_app.IsBusy())
                return;
            DiscardJob();
            m_app.StartNewJob();
            ShowMaterialSetupForm(true);
        };
        if (MayCloseJob(startNewJob) == CloseAnswer::Go)
            startNewJob();
        return;
    }
    ShowMaterialSetupForm(false);
}

void MainWindow::ShowMaterialSetupForm(bool newJob)
{
    // This sheet form is given no document; the two flags follow newJob in opposite senses.
    auto* form = new SheetForm(m_app, nullptr, *this, newJob, !newJob);
    form->SetBackgroundColour(TaskPanel::GroupColour());
    ShowFormInTaskPanel(form, QStringLiteral("Material Setup"));
}

void MainWindow::ShowSaveToolpath()
{
    const LumoraDoc* doc = m_app.Document();
    // Beeps instead of acting when there is no toolpath; StartStep can still refuse step 4 if the
    // document cannot show it.
    if (!doc || !doc->Toolpath()) {
        QApplication::beep();
        return;
    }
    StartStep(TaskPanel::kStepCount);
}

void MainWindow::ShowToolpathTiming()
{
    const LumoraDoc* doc = m_app.Document();
    if (!doc || !doc->Toolpath()) {
        QApplication::beep();
        return;
    }
    ShowClosablePanel(new ToolpathSummaryForm(m_app), QStringLiteral("Estimated Machining Time"));
}

void MainWindow::ShowHomeAndSafeZ()
{
    // Does nothing while a job runs; otherwise the home and safe-Z form is shown as a closable
    // panel under the "Material Setup" caption.
    if (m_app.IsBusy())
        return;
    ShowClosablePanel(new ToolpathPosForm(m_app, *this), QStringLiteral("Material Setup"));
}

void MainWindow::ShowPreviewPanel()
{
    // Does nothing while busy or without a document. The view is made first, and the form's
    // callback triggers the view action that saves a shaded image.
    if (m_app.IsBusy() || !m_app.Document())
        return;
    EnsureView();
    auto* form = new CSimulationForm(m_app, *this, [this] { CommandAction(ViewActions::kSaveShadedImage)->trigger(); });
    ShowClosablePanel(form, QStringLiteral("Preview"));
}

template <class Form> void MainWindow::ShowClosablePanel(Form* form, const QString& caption)
{
    form->SetBackgroundColour(TaskPanel::GroupColour());
    // The step's form is made anew once the panel's handler has returned; the panel goes with deleteLater.
    connect(form, &Form::Closed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            const LumoraDoc* doc = m_app.Document();
            // Returns to the step that was current before the panel, except for a last step that
            // can no longer be shown: with m_step 4 and no toolpath left, step 1 is started
            // instead.
            const bool stepShowable = m_step < TaskPanel::kStepCount || (doc && doc->CanShowStepFour());
            StartStep(stepShowable ? m_step : 1);
        });
    });
    ShowFormInTaskPanel(form, caption);
}

void MainWindow::StartStep(int step)
{
    // Without a document only step 1 can be shown, whatever was asked.
    LumoraDoc* doc = m_app.Document();
    if (!doc)
        step = 1;
    // doc is non-null here, since a missing document has already turned step into 1. A refused
    // step 4 leaves the current step and form as they were.
    if (step == 4 && !doc->CanShowStepFour())
        return;
    // A pending click handler in the view would belong to the form being replaced, so it is
    // cancelled.
    if (m_view)
        m_view->CancelClickHandler();
    m_step = step;
    const bool lastStep = step == TaskPanel::kStepCount;
    QList<QAction*> viewControls;
    // Only the last step's panel gets the view controls.
    if (lastStep)
        for (const int id : {ViewActions::kViewDownZ, ViewActions::kViewIsometric, ViewActions::kZoomToFit})
            viewControls.append(CommandAction(id));
    m_tasks->ShowStep(step, CreateStepForm(step), QString::fromUtf8(kStepTitles[static_cast<std::size_t>(step - 1)]),
                      viewControls);
    // With a document open, step 1 marks 2 instead of 1; every other step marks itself.
    m_tasks->MarkStep(step == 1 && doc ? 2 : step);

    // Step 3 shows the preview relief when one exists and the document is idle; otherwise steps 1
    // to 3 show the picture relief viewed down Z. Step 4 leaves whichever relief is shown.
    if (!doc) {
        SetJobSizeText(false, 0.0, 0.0);
    } else if (step == 3 && doc->PreviewRelief() && !doc->IsBusy()) {
        doc->ShowPreviewRelief();
    } else if (step < 4) {
        doc->ShowPictureRelief();
        EnsureView()->View().ViewDownZ();
    }
    UpdateCommandStates();
    RefreshViews();
}

void MainWindow::SelectStep(int step)
{
    // StartStep replaces the panel's form, so it is posted instead of called; a form can then ask
    // for another step from its own handler.
    QTimer::singleShot(0, this, [this, step] { StartStep(step); });
}

void MainWindow::MarkStep(int step)
{
    m_tasks->MarkStep(step);
}

void MainWindow::ShowFormInTaskPanel(QWidget* form, const QString& caption)
{
    if (m_view)
        m_view->CancelClickHandler();
    // The form takes the last step's place in the panel without view controls. m_step stays
    // unchanged, so a closable panel can return to it.
    m_tasks->ShowStep(TaskPanel::kStepCount, form, caption, {});
    UpdateCommandStates();
}

void MainWindow::RefreshViews()
{
    // Also refreshes the title, so the modified mark follows every redraw.
    if (m_view)
        m_view->View().RequestRedraw();
    UpdateTitle();
}

void MainWindow::ViewDownZAndFit()
{
    if (!m_view)
        return;
    // The view is turned to look down Z before the zoom, so the fit is made for that direction;
    // update() then repaints the widget.
    CommandAction(ViewActions::kViewDownZ)->trigger();
    CommandAction(ViewActions::kZoomToFit)->trigger();
    m_view->update();
}

void MainWindow::PostViewDownZ()
{
    // m_view is checked when the posted call runs, as the view may have gone in between.
    QTimer::singleShot(0, this, [this] {
        if (m_view)
            CommandAction(ViewActions::kViewDownZ)->trigger();
    });
}

GraphicsViewWidget* MainWindow::ViewWidget() const
{
    return m_view;
}

GraphicsViewWidget* MainWindow::EnsureView()
{
    // Made only once per document; CloseDocumentView removes it, and the next call makes a new
    // one.
    if (m_view)
        return m_view;
    auto* view = new GraphicsViewWidget(m_app.Scene(), m_app.Preview(), m_app.DrawOptions());
    view->View().SetMaterial(m_app.Material());
    // The cursor pane shows the point under the mouse, formatted by the view widget.
    connect(view, &GraphicsViewWidget::PointUnderMouse, this,
            [this](const std::optional<utVector3D>& point) { m_cursorPane->setText(GraphicsViewWidget::PointText(point)); });
    m_viewWindow = m_workArea->addSubWindow(view);
    // The filter catches the sub-window's Close so that closing it closes the project (see
    // eventFilter).
    m_viewWindow->installEventFilter(this);
    m_viewWindow->setWindowIcon(windowIcon());
    m_viewWindow->showMaximized();
    m_view = view;
    // The view actions act on this view from now on, until CloseDocumentView detaches them.
    m_viewActions->SetView(view);
    UpdateTitle();
    return m_view;
}

void MainWindow::CloseDocumentView()
{
    // The view actions are detached before the sub-window, with the view inside it, is deleted;
    // the filter is removed first as well.
    m_viewActions->SetView(nullptr);
    if (m_viewWindow) {
        m_viewWindow->removeEventFilter(this);
        delete m_viewWindow;
    }
    m_cursorPane->setText(QStringLiteral(" "));
}

void MainWindow::OnDocumentChanged(unsigned changes)
{
    // The change bits choose what is refreshed: title for modification, command states for busy,
    // toolpath, preview, size and shown changes, and a redraw for picture and display changes.
    m_app.DocumentItems().Follow(m_app.Document());
    if (m_view) {
        v3dGraphicsView& view = m_view->View();
        // The view draws roughly only while the document shows a coarse preview.
        view.SetDrawsRoughly(m_app.Document() && m_app.Document()->ShowsCoarsePreview());
        // A cut whose end never reached the view (its job was replaced) leaves no rough picture behind
        // once the document is idle.
        if ((changes & kBusyChanged) && view.CutInProgress() && !(m_app.Document() && m_app.Document()->IsBusy())) {
            view.SetCutInProgress(false);
            view.RequestRedraw();
        }
    }
    if (changes & kModifiedChanged)
        UpdateTitle();
    if (changes & (kBusyChanged | kToolpathChanged | kPreviewChanged | kSizeConfirmedChanged | kShownChanged))
        UpdateCommandStates();
    if (changes & (kPictureChanged | kToolpathChanged | kPreviewChanged | kShownChanged))
        RefreshViews();
}

bool MainWindow::OpenPath(const std::filesystem::path& path)
{
    // Returns true when the opening has started, or is waiting behind a save that the user asked
    // for; returns false when busy or when the user chose to stay.
    if (m_app.IsBusy())
        return false;
    switch (MayCloseJob([this, path] { StartOpening(path); })) {
    case CloseAnswer::Go: StartOpening(path); return true;
    case CloseAnswer::Saving: return true;
    case CloseAnswer::Stay: break;
    }
    return false;
}

void MainWindow::StartOpening(const std::filesystem::path& path)
{
    // Checks busy again, because after a save this runs later through MayCloseJob's callback.
    if (m_app.IsBusy())
        return;
    // The task panel is reset before the job starts, so no step form of the old project stays on
    // screen during the opening.
    ResetForNewProject();
    m_jobEnd.Then(m_app.StartOpen(path), [this](const LumoraResult& opened) { ShowOpened(opened); });
    UpdateCommandStates();
}

void MainWindow::ShowOpened(const LumoraResult& opened)
{
    // The view of the document replaced goes; a document kept (the opening failed) keeps its own.
    if (opened)
        CloseDocumentView();
    // Recent files and menus are rebuilt first, because both depend on the result. A view is made
    // only if a document is open, and step 1 is shown either way.
    RebuildRecentFiles();
    BuildMenus();
    if (m_app.Document())
        EnsureView();
    StartStep(1);
    // An opened document that already has a toolpath and is idle starts its preview straight away;
    // any message from that preview is shown when it ends.
    if (LumoraDoc* doc = m_app.Document(); opened && doc && !doc->IsBusy() && doc->Toolpath())
        m_jobEnd.Then(m_app.StartPreviewToolpath(),
                      [this](const LumoraResult& previewed) { uiShowMessage(this, previewed.message); });
    ShowJobSize();
    UpdateCommandStates();
    // A failed opening's message comes last, after the window already shows the document that was
    // kept.
    if (!opened)
        uiShowMessage(this, opened.message);
    // The next dropped file is posted so that it opens only after this opening has fully ended.
    if (!m_queuedOpens.empty())
        QTimer::singleShot(0, this, &MainWindow::OpenNextQueued);
}

void MainWindow::OpenNextQueued()
{
    // Takes one file at a time; later files follow from ShowOpened. If a file cannot start opening
    // (busy, or the user stays), the rest of the queue is dropped.
    if (m_queuedOpens.empty())
        return;
    const std::filesystem::path next = m_queuedOpens.front();
    m_queuedOpens.pop_front();
    if (!OpenPath(next))
        m_queuedOpens.clear();
}

MainWindow::CloseAnswer MainWindow::MayCloseJob(std::function<void()> afterSaved)
{
    // Go when nothing is unsaved or the user discards. Save starts a save and returns Saving, and
    // afterSaved runs only if that save succeeds. Cancel, Escape or closing the box returns Stay.
    if (!m_app.HasUnsavedChanges())
        return CloseAnswer::Go;
    const QString name = PathText(m_app.Document()->Path().filename());
    QMessageBox question(QMessageBox::Question, QStringLiteral("Lumora"),
                         QStringLiteral("Save changes to %1?").arg(name),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setDefaultButton(QMessageBox::Save);
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Save:
        Save([this, afterSaved = std::move(afterSaved)](bool saved) {
            // Once the save job is gone, so that the document takes requests again.
            if (saved && afterSaved)
                QTimer::singleShot(0, this, afterSaved);
        });
        return CloseAnswer::Saving;
    case QMessageBox::Discard: return CloseAnswer::Go;
    default: return CloseAnswer::Stay;
    }
}

void MainWindow::Open()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), kOpenFilter);
    // A cancelled dialog gives an empty path, and nothing happens.
    if (!path.isEmpty())
        OpenPath(PathOf(path));
}

void MainWindow::CloseProject()
{
    if (m_app.IsBusy())
        return;
    // close checks busy again, as it may run only after a save has ended.
    const auto close = [this] {
        if (!m_app.IsBusy())
            DiscardJob();
    };
    if (MayCloseJob(close) == CloseAnswer::Go)
        close();
}

void MainWindow::DiscardJob()
{
    // The view goes before the application closes the document; the menus are then rebuilt without
    // it and step 1 is shown.
    CloseDocumentView();
    m_app.Close();
    ResetForNewProject();
    BuildMenus();
    StartStep(1);
    UpdateTitle();
}

void MainWindow::Save(SaveEnd saved)
{
    const LumoraDoc* doc = m_app.Document();
    // With no document, the callback still runs, with false.
    if (!doc) {
        if (saved)
            saved(false);
        return;
    }
    // A document whose path does not name a project, such as an opened picture, is saved through
    // Save As instead.
    if (!LumoraDoc::NamesProject(doc->Path())) {
        SaveAs(std::move(saved));
        return;
    }
    SaveProjectTo(doc->Path(), std::move(saved));
}

void MainWindow::SaveProjectTo(const std::filesystem::path& path, SaveEnd saved)
{
    // A read-only target is retried with the replace flag only if the user agrees. The outcome
    // message is not shown for ReadOnly, as that case has already been asked about.
    LumoraResult started = m_app.StartSaveProject(path);
    if (started.status == LumoraStatus::ReadOnly && uiAskToReplaceReadOnly(this, started.message))
        started = m_app.StartSaveProject(path, true);
    UpdateCommandStates();
    m_jobEnd.Then(started, [this, saved = std::move(saved)](const LumoraResult& outcome) {
        if (outcome.status != LumoraStatus::ReadOnly)
            uiShowMessage(this, outcome.message);
        // After every save, whatever its outcome, recent files, menus and title are refreshed
        // before the callback learns whether it succeeded.
        RebuildRecentFiles();
        BuildMenus();
        UpdateTitle();
        if (saved)
            saved(static_cast<bool>(outcome));
    });
}

void MainWindow::SaveAs(SaveEnd saved)
{
    const LumoraDoc* doc = m_app.Document();
    QString path;
    if (doc) {
        // The suggestion keeps the document's name with the project extension, e.g. "photo.jpg"
        // becomes "photo.lmr".
        std::filesystem::path suggested = doc->Path();
        suggested.replace_extension(".lmr");
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), PathText(suggested), kProjectFilter);
    }
    // A cancelled dialog, or no document, reports false to the callback.
    if (path.isEmpty()) {
        if (saved)
            saved(false);
        return;
    }
    // Any case of the extension is accepted: "JOB.LMR" stays as it is, while "job" becomes
    // "job.lmr".
    if (!path.endsWith(QStringLiteral(".lmr"), Qt::CaseInsensitive))
        path += QStringLiteral(".lmr");
    SaveProjectTo(PathOf(path), std::move(saved));
}

void MainWindow::OpenToolDatabase()
{
    if (m_app.IsBusy())
        return;
    // Modal; the units follow the material's current setting.
    ToolDatabaseDialog dialog(m_app.Files(), m_app.Settings(), m_app.Material().InMM(), nullptr, {}, this);
    dialog.exec();
}

void MainWindow::ShowAbout()
{
    QMessageBox::about(
        this, QStringLiteral("About Lumora"),
        QStringLiteral("<h3>%1</h3><p>Turns a photograph into a carving program for a CNC router with a V-bit.</p>"
                       "<p>Built with Qt %2, libgsf, giflib, GLM, oneTBB and CLI11.</p>")
            .arg(QString::fromUtf8(kLumoraVersionText), QString::fromUtf8(qVersion())));
}

void MainWindow::OpenPageSetting(const char* entry, const char* defaultAddress)
{
    // An entry in kPagesSection overrides the built-in address.
    const std::string address = m_app.Settings().ReadText(kPagesSection, entry, defaultAddress);
    HelpWindow::OpenInWebBrowser(this, QUrl(QString::fromStdString(address)));
}

HelpWindow& MainWindow::Help()
{
    // The help window is made on first use, as a child of this window, and is kept afterwards.
    if (!m_help)
        m_help = new HelpWindow(m_app.DataFolder() / "Help" / "index.htm", this);
    return *m_help;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Queued dropped files are given up, so none of them opens after the window has been asked to
    // close.
    m_queuedOpens.clear();
    // A file is never left half written: the window closes once the save has ended.
    if (m_app.Running() == LumoraApp::RunningJob::Saving) {
        m_closeWhenSaved = true;
        event->ignore();
        return;
    }
    // Any other job that runs is cancelled and waited for first; nothing of it is applied.
    if (m_app.IsBusy())
        m_app.StopJob();
    // After a Save answer, the close runs again through the callback once the save succeeds; until
    // then the window stays open.
    if (MayCloseJob([this] { close(); }) != CloseAnswer::Go) {
        event->ignore();
        return;
    }
    CloseDocumentView();
    m_app.Close();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Drops are offered only while idle, and only when they carry URLs.
    if (event->mimeData()->hasUrls() && !m_app.IsBusy())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Each file opens in turn once the one before has opened; the last stays open.
    m_queuedOpens.clear();
    // Only local files are queued; other URLs are skipped, and an earlier queue is replaced.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            m_queuedOpens.push_back(PathOf(url.toLocalFile()));
    OpenNextQueued();
    event->acceptProposedAction();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the document's window closes the project.
    if (watched == m_viewWindow && event->type() == QEvent::Close) {
        // The Close event is refused and CloseProject is posted, so that unsaved changes can be
        // asked about first; if the user cancels, the sub-window stays open.
        event->ignore();
        QTimer::singleShot(0, this, [this] { CloseProject(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
