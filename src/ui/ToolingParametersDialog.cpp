/*
 * Builds and drives the cutting-parameters panel. The constructor builds the controls, fills them
 * from the application's carving parameters, connects them, and starts the live preview if it is
 * on. Each edit, box or slider handler refreshes the tool state and the derived line figures,
 * drops the document's toolpath (stopping a busy job first) and passes the change to
 * LiveParameterChanged. That function stops the preview and restarts it either at once or after
 * the typing-pause timer. StartLivePreview writes the panel's values into the carving parameters
 * before asking for a preview, and keeps any refusal for ShowLivePreviewState to show.
 */
#include "ui/ToolingParametersDialog.hpp"

#include "app/JobRunner.hpp"
#include "app/LumoraApp.hpp"
#include "machining/mcTool.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/ToolDatabaseDialog.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"
#include "util/utFormat.hpp"
#include "util/utUnits.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Range of the line-spacing slider, in percent. A typed stepover outside it is kept as typed, but
// the slider stops at the nearer end (see SyncStepoverSlider).
constexpr int kStepoverLowest = 100;
constexpr int kStepoverHighest = 200;
// Page step of both sliders: PageUp, PageDown or a click on the track moves them by ten.
constexpr int kSliderPage = 10;
// Fixed pixel width of every edit made by NumberEdit.
constexpr int kEditWidth = 72;
// The tools the carving calculation can use: V-bits, ball noses and engraving tools.
const std::vector<mcToolKind> kCarvingKinds{mcToolKind::VBit, mcToolKind::BallNose, mcToolKind::Engraving};
// The panel whose values the live preview shows. The step's panel is made anew before the old one
// goes, so the old one leaves a preview alone that is no longer its own.
const QObject* gLivePreviewPanel = nullptr;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Every value this panel stores or tests against zero comes through this parser.
double Number(const QLineEdit* edit)
{
    return DoubleFromEditText(edit->text().toStdString());
}

// A label at 85% of its default point size, used for the end values over a slider; for example, a
// 10 pt font becomes 8.5 pt.
QLabel* SmallCaption(const char* text, Qt::Alignment alignment)
{
    auto* label = new QLabel(QString::fromLatin1(text));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

// A slider with its two end values written over its ends.
QVBoxLayout* CaptionedSlider(QSlider* slider, const char* lowest, const char* highest)
{
    auto* captions = new QHBoxLayout;
    captions->addWidget(SmallCaption(lowest, Qt::AlignLeft));
    captions->addStretch();
    captions->addWidget(SmallCaption(highest, Qt::AlignRight));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addLayout(captions);
    column->addWidget(slider);
    return column;
}

// The label becomes the edit's buddy, so the label's mnemonic focuses the edit, and its text
// becomes the edit's accessible name.
QLineEdit* NumberEdit(const char* objectName, QLabel* label)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFixedWidth(kEditWidth);
    edit->setAccessibleName(label->text());
    label->setBuddy(edit);
    return edit;
}

// A read-only output label whose text can still be selected with the mouse.
QLabel* ValueLabel(const char* objectName)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ToolingParametersDialog::ToolingParametersDialog(LumoraApp& app, TaskPanelHost& host, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_calculated(app.Runner(), *this)
{
    // Controls are filled before they are connected, so the setText and setValue calls in
    // FillControls run none of the change handlers. They neither drop the toolpath nor touch the
    // live preview.
    BuildControls();
    FillControls();
    ConnectControls();
    if (m_app.LivePreviewOn())
        StartLivePreview();
}

ToolingParametersDialog::~ToolingParametersDialog()
{
    // The preview of a panel that is gone would cover the picture the next step shows.
    if (gLivePreviewPanel == this) {
        gLivePreviewPanel = nullptr;
        m_app.StopLivePreview();
    }
}

// Lays the panel out top to bottom. First come the tool picture and text with Select and Edit,
// then a three-column grid (caption, value or edit, unit), then the live status beside Calculate.
// `row` counts grid rows and is bumped on the last widget placed on each line.
void ToolingParametersDialog::BuildControls()
{
    m_toolPicture = new QLabel;
    m_toolPicture->setObjectName(QStringLiteral("toolPicture"));
    // Fixed to the same size as the pixmap UpdateToolState renders into it.
    m_toolPicture->setFixedSize(uiArtwork::kToolPictureSize);
    m_toolName = ValueLabel("toolName");
    m_toolName->setWordWrap(true);
    QFont bold = m_toolName->font();
    bold.setBold(true);
    m_toolName->setFont(bold);
    m_toolGeometry = ValueLabel("toolGeometry");
    m_toolGeometry->setWordWrap(true);
    // The captions are members so UpdateToolRates can hide them together with their values when
    // there is no tool.
    m_feedPlungeCaption = new QLabel(QStringLiteral("Feed/Plunge Rate:"));
    m_feedPlunge = ValueLabel("feedPlungeRate");
    m_spindleCaption = new QLabel(QStringLiteral("Spindle Speed:"));
    m_spindle = ValueLabel("spindleSpeed");
    m_select = new QPushButton(QStringLiteral("Select ..."));
    m_select->setObjectName(QStringLiteral("selectTool"));
    m_edit = new QPushButton(QStringLiteral("Edit ..."));
    m_edit->setObjectName(QStringLiteral("editTool"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_select);
    buttons->addWidget(m_edit);
    buttons->addStretch();
    auto* toolText = new QVBoxLayout;
    toolText->addWidget(m_toolName);
    toolText->addWidget(m_toolGeometry);
    toolText->addStretch();
    toolText->addLayout(buttons);
    auto* tool = new QHBoxLayout;
    tool->addWidget(m_toolPicture, 0, Qt::AlignTop);
    tool->addLayout(toolText, 1);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(6);
    form->setColumnStretch(1, 1);
    int row = 0;

    // The rates span the panel's width: "1000/100 inches/min" does not fit beside the tool picture.
    form->addWidget(m_feedPlungeCaption, row, 0);
    form->addWidget(m_feedPlunge, row++, 1, 1, 2, Qt::AlignRight);
    form->addWidget(m_spindleCaption, row, 0);
    form->addWidget(m_spindle, row++, 1, 1, 2, Qt::AlignRight);

    auto* depthLabel = new QLabel(QStringLiteral("Carving Max. Depth:"));
    m_depth = NumberEdit("carvingDepth", depthLabel);
    m_depthUnit = new QLabel;
    m_depthUnit->setObjectName(QStringLiteral("depthUnit"));
    form->addWidget(depthLabel, row, 0);
    form->addWidget(m_depth, row, 1, Qt::AlignRight);
    form->addWidget(m_depthUnit, row++, 2);

    auto* spacingLabel = new QLabel(QStringLiteral("Line Spacing"));
    m_stepoverSlider = new QSlider(Qt::Horizontal);
    m_stepoverSlider->setObjectName(QStringLiteral("stepoverSlider"));
    m_stepoverSlider->setAccessibleName(QStringLiteral("Line Spacing slider"));
    m_stepoverSlider->setRange(kStepoverLowest, kStepoverHighest);
    m_stepoverSlider->setPageStep(kSliderPage);
    m_stepover = NumberEdit("stepoverPercent", spacingLabel);
    // The caption takes a full-width row of its own. The slider and the percent edit share the
    // next row, with "%" in the unit column.
    form->addWidget(spacingLabel, row++, 0, 1, 3);
    auto* spacing = new QHBoxLayout;
    spacing->addLayout(CaptionedSlider(m_stepoverSlider, "100%", "200%"), 1);
    // Bottom-aligned so the edit lines up with the slider rather than with the end captions above
    // it.
    spacing->addWidget(m_stepover, 0, Qt::AlignBottom);
    form->addLayout(spacing, row, 0, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("%")), row++, 2, Qt::AlignBottom);

    // Adds a caption and a value that spans the value and unit columns. `row` is captured by
    // reference, so each call fills the next row.
    const auto addDerived = [&](const char* caption, QLabel* value) {
        form->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        form->addWidget(value, row++, 1, 1, 2, Qt::AlignRight);
    };
    m_lineCount = ValueLabel("lineCount");
    m_lineDistance = ValueLabel("lineDistance");
    m_zPasses = ValueLabel("zPasses");
    addDerived("Number of Lines:", m_lineCount);
    addDerived("Distance between lines:", m_lineDistance);
    addDerived("Number of passes in Z:", m_zPasses);
    m_machiningTime = ValueLabel("machiningTime");
    addDerived("Machining Time:", m_machiningTime);

    auto* angleLabel = new QLabel(QStringLiteral("Line Angle:"));
    m_angle = NumberEdit("lineAngle", angleLabel);
    form->addWidget(angleLabel, row, 0);
    form->addWidget(m_angle, row++, 1, Qt::AlignRight);

    m_crossHatch = new QCheckBox(QStringLiteral("Cross Hatch"));
    m_crossHatch->setObjectName(QStringLiteral("crossHatch"));
    form->addWidget(m_crossHatch, row++, 0, 1, 3);
    m_invert = new QCheckBox(QStringLiteral("Invert light / dark areas"));
    m_invert->setObjectName(QStringLiteral("invert"));
    form->addWidget(m_invert, row++, 0, 1, 3);

    auto* contrastLabel = new QLabel(QStringLiteral("Increase Contrast"));
    m_contrast = ValueLabel("contrast");
    m_contrastSlider = new QSlider(Qt::Horizontal);
    m_contrastSlider->setObjectName(QStringLiteral("contrastSlider"));
    m_contrastSlider->setAccessibleName(contrastLabel->text());
    // 0 to 100, matching the percent text m_contrast shows.
    m_contrastSlider->setRange(0, 100);
    m_contrastSlider->setPageStep(kSliderPage);
    contrastLabel->setBuddy(m_contrastSlider);
    form->addWidget(contrastLabel, row, 0);
    form->addWidget(m_contrast, row++, 1, 1, 2, Qt::AlignRight);
    form->addLayout(CaptionedSlider(m_contrastSlider, "0%", "100%"), row++, 0, 1, 3);

    auto* gapLabel = new QLabel(QStringLiteral("Rapid clearance gap:"));
    m_gap = NumberEdit("clearanceGap", gapLabel);
    m_gapUnit = new QLabel;
    form->addWidget(gapLabel, row, 0);
    form->addWidget(m_gap, row, 1, Qt::AlignRight);
    form->addWidget(m_gapUnit, row++, 2);

    m_calculate = new QPushButton(QStringLiteral("Calculate"));
    m_calculate->setObjectName(QStringLiteral("calculate"));
    m_calculate->setDefault(true);
    m_liveStatus = ValueLabel("liveStatus");
    m_liveStatus->setWordWrap(true);
    auto* calculateRow = new QHBoxLayout;
    calculateRow->addWidget(m_liveStatus, 1);
    calculateRow->addWidget(m_calculate, 0, Qt::AlignTop);
    // Single-shot, and restarted by every typed change. Only when kTypingPause milliseconds pass
    // without another change does its timeout start the preview (connected in ConnectControls).
    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(kTypingPause);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tool);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(calculateRow);
    layout->addStretch();
}

void ToolingParametersDialog::FillControls()
{
    const CarvingParameters& carving = m_app.Carving();
    const bool inMM = JobInMM();
    // The stepover is shown as a whole number by truncation: a stored 150.6 shows as "150".
    m_stepover->setText(Text(EditTextFromInt(static_cast<int>(carving.stepoverPercent))));
    m_depth->setText(Text(EditTextFromDouble(carving.carvingDepth, inMM)));
    m_angle->setText(Text(EditTextFromDouble(carving.rasterAngle, inMM)));
    m_gap->setText(Text(EditTextFromDouble(carving.safeZ, inMM)));
    m_crossHatch->setChecked(carving.crossHatch);
    m_invert->setChecked(carving.invert);
    // The slider is set from the text just written, so this call has to follow the stepover's
    // setText.
    SyncStepoverSlider();
    m_contrastSlider->setValue(carving.contrastBoost);
    // Written by hand because the contrast slider is not yet connected, so its setValue above does
    // not reach OnContrastMoved.
    m_contrast->setText(QString::asprintf("%d%%", carving.contrastBoost));
    m_depthUnit->setText(Text(UnitName(inMM)));
    m_gapUnit->setText(Text(UnitName(inMM)));
    // Runs after all the texts are set, because it reads the depth, stepover and gap edits to
    // enable Calculate.
    UpdateToolState();
    UpdateDerivedDisplays();
    UpdateToolRates();
}

void ToolingParametersDialog::ConnectControls()
{
    connect(m_depth, &QLineEdit::textChanged, this, &ToolingParametersDialog::OnDepthChanged);
    connect(m_stepover, &QLineEdit::textChanged, this, &ToolingParametersDialog::OnStepoverChanged);
    connect(m_angle, &QLineEdit::textChanged, this, &ToolingParametersDialog::OnLinesChanged);
    // The state change, not the click: assistive tools toggle the boxes without clicking them.
    connect(m_crossHatch, &QCheckBox::toggled, this, &ToolingParametersDialog::OnLinesChanged);
    // Inversion changes neither the tool state nor the line figures, so it only drops the toolpath
    // and restarts the preview at once.
    connect(m_invert, &QCheckBox::toggled, this, [this] {
        DiscardToolpath();
        LiveParameterChanged(false);
    });
    connect(m_stepoverSlider, &QSlider::valueChanged, this, &ToolingParametersDialog::OnStepoverSliderMoved);
    connect(m_stepoverSlider, &QSlider::sliderReleased, this, &ToolingParametersDialog::OnStepoverSliderDone);
    connect(m_contrastSlider, &QSlider::valueChanged, this, &ToolingParametersDialog::OnContrastMoved);
    connect(m_contrastSlider, &QSlider::sliderReleased, this, &ToolingParametersDialog::OnContrastDone);
    connect(m_select, &QPushButton::clicked, this, [this] { ChooseTool(false); });
    connect(m_edit, &QPushButton::clicked, this, [this] { ChooseTool(true); });
    // The gap feeds only Calculate's enabled state and the preview; as a typed value, the preview
    // waits for the pause.
    connect(m_gap, &QLineEdit::textChanged, this, [this] {
        UpdateToolState();
        LiveParameterChanged(true);
    });
    connect(m_calculate, &QPushButton::clicked, this, &ToolingParametersDialog::OnCalculate);
    connect(m_typingPause, &QTimer::timeout, this, &ToolingParametersDialog::StartLivePreview);
    // Runs for every job the runner finishes; the status is refreshed only when the last job was
    // the live preview.
    connect(&m_app.Runner(), &JobRunner::Finished, this, [this] {
        if (m_app.LastJob() == LumoraApp::RunningJob::LivePreview)
            ShowLivePreviewState();
    });
}

bool ToolingParametersDialog::JobInMM() const
{
    return m_app.Material().InMM();
}

void ToolingParametersDialog::UpdateToolState()
{
    const mcTool* tool = m_app.Carving().currentTool.get();
    const bool hasTool = tool != nullptr;
    // The tool by the name the user gave it, its kind and size below unless the name says just that.
    const QString description = hasTool ? Text(tool->Description()) : QStringLiteral("No tool selected");
    // A tool with an empty name shows its description as the name. The geometry line is then
    // hidden, since it would repeat that name.
    const QString name = hasTool && !tool->Name().empty() ? Text(tool->Name()) : description;
    m_toolName->setText(name);
    m_toolName->setEnabled(hasTool);
    m_toolGeometry->setText(description);
    m_toolGeometry->setVisible(name != description);
    // With no tool, or no artwork for the tool's kind, the picture is set to an empty pixmap.
    const char* picture = hasTool ? uiArtwork::ToolPicture(static_cast<int>(tool->Kind())) : nullptr;
    m_toolPicture->setPixmap(picture ? QIcon(QString::fromLatin1(picture)).pixmap(uiArtwork::kToolPictureSize)
                                     : QPixmap());
    m_toolPicture->setAccessibleName(hasTool ? QStringLiteral("Tool picture: ") + description : description);
    // Select stays enabled so a tool can be picked when there is none.
    m_select->setEnabled(true);
    // Invert, contrast and gap are not in this list and stay enabled without a tool.
    for (QWidget* control : std::initializer_list<QWidget*>{m_edit, m_stepover, m_depth, m_angle, m_crossHatch})
        control->setEnabled(hasTool);
    m_calculate->setEnabled(hasTool && Number(m_depth) > 0.0 && Number(m_stepover) > 0.0 && Number(m_gap) > 0.0);
}

void ToolingParametersDialog::UpdateDerivedDisplays()
{
    const bool inMM = JobInMM();
    const mcTool* tool = m_app.Carving().currentTool.get();
    const double depth = Number(m_depth);
    const double spacing = CarvingParameters::LineSpacing(tool, depth, Number(m_stepover), inMM);
    const QString blank = QStringLiteral(" ");
    // Written as !(spacing > 0.0) so a NaN spacing also blanks the three figures. They are set to
    // a single space rather than emptied.
    if (!(spacing > 0.0)) {
        m_lineCount->setText(blank);
        m_lineDistance->setText(blank);
        m_zPasses->setText(blank);
        return;
    }
    const QByteArray unit = QByteArray::fromStdString(UnitName(inMM));
    // Inch lengths need a fourth decimal: the spacing of a fine carving is a few thousandths.
    const int decimals = inMM ? 3 : 4;
    const int lines =
        CarvingParameters::LineCount(m_app.Material(), spacing, Number(m_angle), m_crossHatch->isChecked());
    m_lineCount->setText(QString::asprintf("%d", lines));
    // "%4.*f" gives at least four characters with `decimals` places; an inch spacing of 0.0625
    // prints as "0.0625" followed by the unit name.
    m_lineDistance->setText(QString::asprintf("%4.*f %s", decimals, spacing, unit.constData()));
    // The line count and distance need only a positive spacing, but the passes in Z need a tool;
    // when the tool is missing, m_zPasses keeps its previous text.
    if (!tool)
        return;
    // When PassesInZ gives no value, the passes line shows a blank.
    const std::optional<CarvingParameters::ZPasses> passes = CarvingParameters::PassesInZ(*tool, depth, inMM);
    m_zPasses->setText(passes ? QString::asprintf("%d (%4.*f %s)", passes->count, decimals, passes->depth,
                                                  unit.constData())
                              : blank);
}

void ToolingParametersDialog::UpdateToolRates()
{
    const mcTool* tool = m_app.Carving().currentTool.get();
    // The rate captions and values are shown only while there is a tool.
    for (QWidget* label :
         std::initializer_list<QWidget*>{m_feedPlungeCaption, m_feedPlunge, m_spindleCaption, m_spindle})
        label->setVisible(tool != nullptr);
    if (!tool)
        return;
    const mcToolData& data = tool->Data();
    const int decimals = JobInMM() ? 3 : 4;
    // Joined as the feed, "/", the plunge, a space and the name of the tool's own rate unit.
    m_feedPlunge->setText(Text(FormatNumber(data.feedRate, 3, decimals, 0) + "/" +
                               FormatNumber(data.plungeRate, 3, decimals, 0) + " " + RateUnitName(data.rateUnits)));
    m_spindle->setText(QString::asprintf("%d r.p.m", data.spindleSpeed));
}

void ToolingParametersDialog::SyncStepoverSlider()
{
    const double typed = std::round(Number(m_stepover));
    // Blocks the slider's signals so that setting it does not run OnStepoverSliderMoved. That
    // handler would write the rounded value back into the edit being typed in.
    const QSignalBlocker quiet(m_stepoverSlider);
    // Rounded, then clamped: a typed 87.6 becomes 88 and then 100; a typed 250 becomes 200.
    m_stepoverSlider->setValue(static_cast<int>(std::clamp(typed, double(kStepoverLowest), double(kStepoverHighest))));
}

void ToolingParametersDialog::DiscardToolpath()
{
    // A calculation made from the values before the change is stopped: its toolpath would not be the
    // one the panel shows.
    if (m_app.IsBusy())
        m_app.StopJob();
    LumoraDoc* document = m_app.Document();
    // Views are refreshed only when the document reports that it dropped a toolpath.
    if (document && document->DiscardToolpath())
        m_host.RefreshViews();
}

void ToolingParametersDialog::StoreParameters()
{
    CarvingParameters& carving = m_app.Carving();
    // The contrast is not written here; OnContrastMoved writes it at once. The stepover is stored
    // as parsed, without rounding.
    carving.stepoverPercent = Number(m_stepover);
    carving.rasterAngle = Number(m_angle);
    carving.carvingDepth = Number(m_depth);
    carving.safeZ = Number(m_gap);
    carving.crossHatch = m_crossHatch->isChecked();
    carving.invert = m_invert->isChecked();
}

void ToolingParametersDialog::LiveParameterChanged(bool typed)
{
    if (!m_app.LivePreviewOn())
        return;
    // What the view shows is no longer what the panel says, whichever preview comes next.
    m_app.StopLivePreview();
    // Any refusal described the values before this change.
    m_liveRefusal.clear();
    // A typed change restarts the timer, so each further keystroke pushes the preview back; any
    // other change starts it at once.
    if (typed)
        m_typingPause->start();
    else
        StartLivePreview();
    // While the timer runs, this shows the "updating" text, because ShowLivePreviewState also
    // checks whether the pause is active.
    ShowLivePreviewState();
}

void ToolingParametersDialog::StartLivePreview()
{
    // Stopped so that a pending timeout cannot start a second preview for the same values.
    m_typingPause->stop();
    // The panel's values go into the carving parameters first, so the preview is started with what
    // the panel shows.
    StoreParameters();
    // This panel claims the preview before starting it, so only this panel's destructor will stop
    // it.
    gLivePreviewPanel = this;
    const LumoraResult started = m_app.StartLivePreview();
    m_liveRefusal.clear();
    // Only an Invalid result leaves a refusal: the heading and the trimmed message on two lines,
    // or the message alone when the heading is empty.
    if (started.status == LumoraStatus::Invalid) {
        const QString heading = Text(started.heading);
        const QString reason = Text(started.message).trimmed();
        m_liveRefusal = heading.isEmpty() ? reason : heading + QStringLiteral("\n") + reason;
    }
    ShowLivePreviewState();
}

void ToolingParametersDialog::ShowLivePreviewState()
{
    const bool on = m_app.LivePreviewOn();
    const bool upToDate = on && m_app.LivePreviewUpToDate();
    QString status;
    // Order of precedence: off shows nothing, then a refusal, then up to date, then updating while
    // the preview job runs or the pause is pending; any other state shows nothing.
    if (!on)
        status = QString();
    else if (!m_liveRefusal.isEmpty())
        status = m_liveRefusal;
    else if (upToDate)
        status = QString::fromUtf8(kUpToDateText);
    else if (m_app.Running() == LumoraApp::RunningJob::LivePreview || m_typingPause->isActive())
        status = QString::fromUtf8(kUpdatingText);
    m_liveStatus->setText(status);
    // The machining time is shown only for an up-to-date preview; otherwise it shows a single
    // space.
    m_machiningTime->setText(upToDate ? Text(m_app.LiveMachiningTimeText()) : QStringLiteral(" "));
}

void ToolingParametersDialog::FollowLivePreviewSwitch()
{
    if (m_app.LivePreviewOn())
        StartLivePreview();
    else
        ShowLivePreviewState();
}

void ToolingParametersDialog::OnDepthChanged()
{
    // The tool state comes first, because the depth decides whether Calculate is enabled. The
    // figures follow, since the spacing and passes depend on the depth.
    UpdateToolState();
    UpdateDerivedDisplays();
    DiscardToolpath();
    LiveParameterChanged(true);
}

void ToolingParametersDialog::OnStepoverChanged()
{
    // While the slider writes this edit, its own handler has already updated the figures and
    // chosen the preview step, so this one stays out. Its SyncStepoverSlider would also set the
    // slider during a drag.
    if (m_sliderWritesStepover)
        return;
    UpdateToolState();
    UpdateDerivedDisplays();
    SyncStepoverSlider();
    DiscardToolpath();
    LiveParameterChanged(true);
}

void ToolingParametersDialog::OnLinesChanged()
{
    UpdateDerivedDisplays();
    DiscardToolpath();
    // The angle edit counts as typed and waits for the pause; the cross-hatch toggle restarts the
    // preview at once.
    LiveParameterChanged(sender() == m_angle);
}

void ToolingParametersDialog::OnStepoverSliderMoved(int position)
{
    m_sliderWritesStepover = true;
    m_stepover->setText(QString::number(position));
    m_sliderWritesStepover = false;
    UpdateDerivedDisplays();
    // Keys and clicks on the track move it in one step; a drag ends when the handle is let go.
    if (!m_stepoverSlider->isSliderDown())
        OnStepoverSliderDone();
    else
        LiveParameterChanged(false);
}

void ToolingParametersDialog::OnStepoverSliderDone()
{
    UpdateToolState();
    DiscardToolpath();
    LiveParameterChanged(false);
}

void ToolingParametersDialog::OnContrastMoved(int position)
{
    // Written straight into the carving parameters, because StoreParameters does not carry the
    // contrast.
    m_app.Carving().contrastBoost = position;
    m_contrast->setText(QString::asprintf("%d%%", position));
    if (!m_contrastSlider->isSliderDown())
        OnContrastDone();
    else
        LiveParameterChanged(false);
}

void ToolingParametersDialog::OnContrastDone()
{
    DiscardToolpath();
    LiveParameterChanged(false);
}

void ToolingParametersDialog::ChooseTool(bool editCurrent)
{
    CarvingParameters& carving = m_app.Carving();
    // No tool dialog is opened while a job runs, and Edit does nothing when there is no tool.
    if (m_app.IsBusy() || (editCurrent && !carving.currentTool))
        return;
    // Edit hands over the current tool to be edited alone; Select hands over none, so the dialog
    // shows the list. Either way only carving kinds are accepted.
    ToolDatabaseDialog dialog(m_app.Files(), m_app.Settings(), JobInMM(),
                              editCurrent ? carving.currentTool.get() : nullptr, kCarvingKinds, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<mcTool> chosen = dialog.ResultTool();
    // An accepted dialog with no tool chosen keeps the current tool and the toolpath.
    if (!chosen)
        return;
    carving.currentTool = std::move(chosen);
    UpdateToolState();
    UpdateDerivedDisplays();
    UpdateToolRates();
    DiscardToolpath();
    LiveParameterChanged(false);
}

void ToolingParametersDialog::OnCalculate()
{
    // The values are stored even when there is no tool, so they are kept when the panel is left.
    StoreParameters();
    if (!m_app.Carving().currentTool)
        return;

    // m_calculated passes the result of the calculation just started to ShowCalculated.
    m_calculated.Then(m_app.StartCalculate(), [this](const LumoraResult& result) { ShowCalculated(result); });
}

void ToolingParametersDialog::ShowCalculated(const LumoraResult& result)
{
    // A cancelled or busy result shows no message.
    if (result.status == LumoraStatus::Cancelled || result.status == LumoraStatus::Busy)
        return;
    // The message is shown for both success and failure; only success moves on to step 4 and
    // refreshes the views.
    uiShowMessage(window(), result.Message());
    if (!result)
        return;
    m_host.SelectStep(4);
    m_host.UpdateStepButtons();
    m_host.RefreshViews();
}
