/*
 * Builds the picture panel and keeps it in step with the current document. Every adjustment
 * control goes through Adjust, which edits a copy of the document's adjustments and stores it only
 * when it differs. On success it starts the live preview ahead, then refreshes the step buttons,
 * job size, views and controls. Colour picking and crop dragging arm handlers on the view. Each
 * handler holds a guarded pointer to the dialog and the document it was armed for, and does
 * nothing when either has gone or changed. ShowAdjustments fills the controls with their signals
 * blocked, so showing values never feeds back into Adjust.
 */
#include "ui/ImageDialog.hpp"

#include "app/LumoraApp.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiGreyHistogram.hpp"
#include "ui/uiMessageBox.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The colour tolerance used when Ctrl is held during a pick; the tolerance is zero otherwise.
constexpr int kToleranceWithCtrl = 20;
// The gamma slider moves in hundredths.
constexpr double kGammaSteps = 100.0;
// Milliseconds of quiet after the last change in a crop box before the typed crop is applied.
constexpr int kCropTypingPauseMs = 600;

QString PixelsText(int pixels)
{
    return QStringLiteral("%1 pixels").arg(pixels);
}

QString BrightnessText(int brightness)
{
    return QStringLiteral("%1%").arg(brightness);
}

QString GammaText(double gamma)
{
    return QString::number(gamma, 'f', 2);
}

QLabel* BoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

// A slider over the range with its caption and the label that shows its value, on one row.
QSlider* AddSlider(QGridLayout* grid, int row, const QString& caption, const utRange& range, QLabel* value,
                   QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(static_cast<int>(range.low), static_cast<int>(range.high));
    // A page step of 10 moves brightness by 10 and gamma by 0.10.
    slider->setPageStep(10);
    label->setBuddy(slider);
    // The value label is kept at least as wide as "-100%", so the slider does not shift when the
    // shown value changes length.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-100%")));
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1, 1, 3);
    grid->addWidget(value, row, 4);
    return slider;
}

} // namespace

ImageDialog::ImageDialog(LumoraApp& app, TaskPanelHost& host, GraphicsViewWidget* view,
                         std::function<void()> loadImage, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_view(view)
    , m_loadImage(std::move(loadImage))
    , m_widthCaption(new QLabel(QStringLiteral("Width:"), this))
    , m_heightCaption(new QLabel(QStringLiteral("Height:"), this))
    , m_widthText(new QLabel(this))
    , m_heightText(new QLabel(this))
    , m_noImage(new QLabel(QStringLiteral("No image loaded"), this))
    , m_transparent(new QCheckBox(QStringLiteral("Make color transparent"), this))
    , m_select(new QPushButton(QStringLiteral("Select ..."), this))
    , m_hint(new QLabel(QStringLiteral("Click on color in image to make transparent\nHold Shift to add to selection\n"
                                       "Hold Ctrl to select with a tolerance"),
                        this))
    , m_adjustedSize(new QLabel(this))
    , m_cropTyping(new QTimer(this))
    , m_brightnessText(new QLabel(this))
    , m_gammaText(new QLabel(this))
    , m_histogram(new uiGreyHistogram(this))
    , m_adjustments(new QWidget(this))
{
    auto* title = BoldLabel(QStringLiteral("Image Information"), this);
    auto* load = new QPushButton(QStringLiteral("Load Image ..."), this);
    m_select->setObjectName(QStringLiteral("selectColour"));
    m_widthText->setObjectName(QStringLiteral("pictureWidth"));
    m_heightText->setObjectName(QStringLiteral("pictureHeight"));
    // The sizes are read by what they show; their captions label them.
    m_widthCaption->setBuddy(m_widthText);
    m_heightCaption->setBuddy(m_heightText);
    m_hint->setWordWrap(true);

    auto* sizes = new QGridLayout;
    sizes->addWidget(m_widthCaption, 0, 0);
    sizes->addWidget(m_widthText, 0, 1);
    sizes->addWidget(m_heightCaption, 1, 0);
    sizes->addWidget(m_heightText, 1, 1);
    sizes->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(sizes);
    layout->addWidget(m_noImage);
    layout->addWidget(load);
    layout->addSpacing(8);
    layout->addWidget(m_transparent);
    layout->addWidget(m_select);
    layout->addWidget(m_hint);
    layout->addSpacing(8);
    layout->addWidget(m_adjustments);
    BuildAdjustments();

    const LumoraDoc* doc = m_app.Document();
    // The box is set before its toggled signal is connected, so starting with a transparent
    // document does not arm a pick.
    m_transparent->setChecked(doc && doc->HasTransparentCells());
    connect(load, &QPushButton::clicked, this, [this] {
        // Any armed pick is disarmed before a new picture is loaded.
        CancelColourPick();
        m_loadImage();
    });
    // The state change, not the click: assistive tools toggle the box without clicking it.
    connect(m_transparent, &QCheckBox::toggled, this, &ImageDialog::TransparencyToggled);
    connect(m_select, &QPushButton::clicked, this, &ImageDialog::StartColourPick);

    // Sets which labels show for whether a document is open, and fills the adjustment controls.
    Refresh();
}

ImageDialog::~ImageDialog()
{
    // Disarms the view's click handler so that the view keeps no pick armed by this dialog.
    CancelColourPick();
}

void ImageDialog::BuildAdjustments()
{
    QWidget* box = m_adjustments;
    m_adjustments->setObjectName(QStringLiteral("adjustments"));
    // Makes a button in the adjustments box whose click hands its change to Adjust on the given
    // dialog.
    const auto button = [box](const char* text, const std::function<void(PictureAdjustments&)>& change,
                              ImageDialog* form) {
        auto* pushButton = new QPushButton(QString::fromUtf8(text), box);
        connect(pushButton, &QPushButton::clicked, form, [form, change] { form->Adjust(change); });
        return pushButton;
    };
    auto* turns = new QGridLayout;
    turns->addWidget(button("Turn Left", [](PictureAdjustments& a) { a.TurnLeft(); }, this), 0, 0);
    turns->addWidget(button("Turn Right", [](PictureAdjustments& a) { a.TurnRight(); }, this), 0, 1);
    turns->addWidget(button("Flip Horizontal", [](PictureAdjustments& a) { a.FlipHorizontally(); }, this), 1, 0);
    turns->addWidget(button("Flip Vertical", [](PictureAdjustments& a) { a.FlipVertically(); }, this), 1, 1);

    // The crop in pixels of the picture as opened; each box is named by the heading and its caption.
    auto* crop = new QGridLayout;
    const auto cropBox = [box, crop](int row, int column, const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, box);
        auto* spin = new QSpinBox(box);
        spin->setAccessibleName(name);
        // With keyboard tracking off, typed digits emit valueChanged only when the entry is
        // committed, while arrow steps still emit it each time.
        spin->setKeyboardTracking(false);
        label->setBuddy(spin);
        crop->addWidget(label, row, column);
        crop->addWidget(spin, row, column + 1);
        return spin;
    };
    m_cropX = cropBox(0, 0, QStringLiteral("Left:"), QStringLiteral("Crop left"));
    m_cropY = cropBox(0, 2, QStringLiteral("Top:"), QStringLiteral("Crop top"));
    m_cropWidth = cropBox(1, 0, QStringLiteral("Width:"), QStringLiteral("Crop width"));
    m_cropHeight = cropBox(1, 2, QStringLiteral("Height:"), QStringLiteral("Crop height"));
    m_cropWidth->setObjectName(QStringLiteral("cropWidth"));
    crop->setColumnStretch(1, 1);
    crop->setColumnStretch(3, 1);
    m_dragCrop = new QPushButton(QStringLiteral("Drag Crop in View"), box);
    m_cropTyping->setSingleShot(true);
    m_cropTyping->setInterval(kCropTypingPauseMs);
    connect(m_cropTyping, &QTimer::timeout, this, &ImageDialog::ApplyTypedCrop);
    for (QSpinBox* spin : {m_cropX, m_cropY, m_cropWidth, m_cropHeight}) {
        // Each value change restarts the single-shot timer, so a run of arrow steps gives one crop
        // after the pause. editingFinished applies the crop at once.
        connect(spin, &QSpinBox::valueChanged, m_cropTyping, qOverload<>(&QTimer::start));
        connect(spin, &QSpinBox::editingFinished, this, &ImageDialog::ApplyTypedCrop);
    }
    connect(m_dragCrop, &QPushButton::clicked, this, &ImageDialog::StartCropDrag);

    auto* tones = new QGridLayout;
    m_brightness = AddSlider(tones, 0, QStringLiteral("Brightness:"), PictureAdjustments::kBrightnessRange,
                             m_brightnessText, box);
    // The gamma range is scaled by 100 so that an integer slider can step in hundredths. For
    // example, a gamma of 1.25 sits at slider value 125.
    m_gamma = AddSlider(tones, 1, QStringLiteral("Gamma:"),
                        {PictureAdjustments::kGammaRange.low * kGammaSteps, PictureAdjustments::kGammaRange.high * kGammaSteps},
                        m_gammaText, box);
    m_brightness->setObjectName(QStringLiteral("brightness"));
    m_gamma->setObjectName(QStringLiteral("gamma"));
    m_autoLevels = new QCheckBox(QStringLiteral("Auto levels"), box);
    tones->addWidget(m_autoLevels, 2, 0, 1, 5);
    // A drag is taken when it ends; keys, clicks on the groove and assistive tools at once.
    const auto followSlider = [this](QSlider* slider, const std::function<void(PictureAdjustments&, int)>& set) {
        connect(slider, &QSlider::valueChanged, this, [this, slider, set](int value) {
            ShowSliderValues();
            if (!slider->isSliderDown())
                Adjust([&set, value](PictureAdjustments& a) { set(a, value); });
        });
        connect(slider, &QSlider::sliderReleased, this, [this, slider, set] {
            Adjust([&set, slider](PictureAdjustments& a) { set(a, slider->value()); });
        });
    };
    followSlider(m_brightness, [](PictureAdjustments& a, int value) { a.brightness = value; });
    followSlider(m_gamma, [](PictureAdjustments& a, int value) { a.gamma = value / kGammaSteps; });
    connect(m_autoLevels, &QCheckBox::toggled, this,
            [this](bool on) { Adjust([on](PictureAdjustments& a) { a.autoLevels = on; }); });

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BoldLabel(QStringLiteral("Adjust Image"), box));
    layout->addLayout(turns);
    layout->addWidget(new QLabel(QStringLiteral("Crop (pixels of the image as loaded):"), box));
    layout->addLayout(crop);
    layout->addWidget(m_dragCrop);
    layout->addWidget(m_adjustedSize);
    layout->addLayout(tones);
    layout->addWidget(m_histogram);
    // Puts every adjustment back to its default. Adjust does nothing when they are already the
    // defaults.
    layout->addWidget(button("Reset Adjustments", [](PictureAdjustments& a) { a = PictureAdjustments(); }, this));
}

// The change works on a copy. When the copy still equals the document's adjustments, nothing is
// stored, no message is shown and the controls are not refreshed. Otherwise the result's message
// is passed to uiShowMessage whether the change succeeded or not. The live preview starts only on
// success, and AfterPictureChange runs in both cases.
void ImageDialog::Adjust(const std::function<void(PictureAdjustments&)>& change)
{
    LumoraDoc* doc = m_app.Document();
    if (!doc)
        return;
    PictureAdjustments adjustments = doc->Adjustments();
    change(adjustments);
    if (adjustments == doc->Adjustments())
        return;
    const LumoraResult adjusted = doc->SetAdjustments(adjustments);
    if (adjusted)
        m_app.StartLivePreviewAhead();
    uiShowMessage(this, adjusted.message);
    AfterPictureChange();
}

void ImageDialog::ApplyTypedCrop()
{
    // Stopping the timer first means an editingFinished followed by a pending shot applies the
    // crop only once.
    m_cropTyping->stop();
    const LumoraDoc* doc = m_app.Document();
    if (!doc)
        return;
    const int width = doc->GetPicture()->Width();
    const int height = doc->GetPicture()->Height();
    // A size reaching beyond the picture stops at its edge.
    PictureRect typed{m_cropX->value(), m_cropY->value(), 0, 0};
    // Example: in a picture 400 wide, a left of 350 with a typed width of 100 gives min(100, 400 -
    // 350) = 50.
    typed.width = std::min(m_cropWidth->value(), width - typed.x);
    typed.height = std::min(m_cropHeight->value(), height - typed.y);
    // A crop covering the whole picture is stored as the default PictureRect, not as the full
    // rectangle.
    Adjust([&](PictureAdjustments& a) { a.crop = typed == PictureRect{0, 0, width, height} ? PictureRect() : typed; });
    // Runs even when Adjust stored nothing, so the boxes show the clamped size.
    ShowAdjustments();
}

bool ImageDialog::StartCropDrag()
{
    // Any armed colour pick is cancelled before the view is armed for a drag.
    CancelColourPick();
    if (!m_view || !m_app.Document())
        return false;
    const QPointer<ImageDialog> form(this);
    const LumoraDoc* croppedFor = m_app.Document();
    m_view->ArmAreaHandler(
        [form, croppedFor](const GraphicsViewWidget::Area& area) {
            // The area is ignored when the dialog has been destroyed or another document is open
            // since the drag was armed.
            if (!form || form->m_app.Document() != croppedFor)
                return;
            const LumoraResult cropped = form->m_app.Document()->CropToArea(area.corner, area.opposite);
            if (cropped)
                form->m_app.StartLivePreviewAhead();
            uiShowMessage(form, cropped.message);
            form->AfterPictureChange();
        },
        Qt::CrossCursor);
    return true;
}

// The labels beside the sliders show their values, and the sliders are read by their captions and values.
void ImageDialog::ShowSliderValues()
{
    const QString brightness = BrightnessText(m_brightness->value());
    m_brightnessText->setText(brightness);
    m_brightness->setAccessibleName(QStringLiteral("Brightness: ") + brightness);
    const QString gamma = GammaText(m_gamma->value() / kGammaSteps);
    m_gammaText->setText(gamma);
    m_gamma->setAccessibleName(QStringLiteral("Gamma: ") + gamma);
}

void ImageDialog::AfterPictureChange()
{
    // Refreshes the step buttons, job size, views and this form's controls after the picture has
    // changed.
    m_host.UpdateStepButtons();
    m_host.ShowJobSize();
    m_host.RefreshViews();
    ShowAdjustments();
}

void ImageDialog::ShowAdjustments()
{
    const LumoraDoc* doc = m_app.Document();
    // Without a document the whole adjustments box is disabled, and its size text and histogram
    // are emptied.
    m_adjustments->setEnabled(doc != nullptr);
    if (!doc) {
        m_adjustedSize->clear();
        m_histogram->SetLevels({}, {});
        return;
    }
    const PictureAdjustments& adjustments = doc->Adjustments();
    const ::Picture& picture = *doc->GetPicture();
    const ::Picture& adjusted = *doc->AdjustedPicture();
    const PictureRect crop = adjustments.CropOn(picture.Width(), picture.Height());
    // The signals are blocked while the controls are filled, so new ranges and values neither
    // restart the crop timer nor call Adjust again.
    const QSignalBlocker blockX(m_cropX), blockY(m_cropY), blockWidth(m_cropWidth), blockHeight(m_cropHeight),
        blockBrightness(m_brightness), blockGamma(m_gamma), blockLevels(m_autoLevels);
    // For a 400 x 300 picture, left runs from 0 to 399 and width from 1 to 400, and likewise for
    // top and height. Setting a range also clamps a spin box's current value into it.
    m_cropX->setRange(0, picture.Width() - 1);
    m_cropY->setRange(0, picture.Height() - 1);
    m_cropWidth->setRange(1, picture.Width());
    m_cropHeight->setRange(1, picture.Height());
    m_cropX->setValue(crop.x);
    m_cropY->setValue(crop.y);
    m_cropWidth->setValue(crop.width);
    m_cropHeight->setValue(crop.height);
    m_brightness->setValue(adjustments.brightness);
    // Gamma is rounded to the nearest slider step: 1.237 becomes 124.
    m_gamma->setValue(static_cast<int>(std::lround(adjustments.gamma * kGammaSteps)));
    ShowSliderValues();
    m_autoLevels->setChecked(adjustments.autoLevels);
    m_adjustedSize->setText(QStringLiteral("Carved: %1 x %2 pixels").arg(adjusted.Width()).arg(adjusted.Height()));
    // The histogram compares the grey levels of the picture as loaded with those of the adjusted
    // picture.
    m_histogram->SetLevels(GreyLevels(picture), GreyLevels(adjusted));
}

void ImageDialog::Refresh()
{
    const LumoraDoc* doc = m_app.Document();
    for (QLabel* label : {m_widthCaption, m_heightCaption, m_widthText, m_heightText})
        label->setVisible(doc != nullptr);
    m_noImage->setVisible(doc == nullptr);
    if (doc) {
        m_widthText->setText(PixelsText(doc->PictureWidth()));
        m_heightText->setText(PixelsText(doc->PictureHeight()));
    }
    m_transparent->setEnabled(doc != nullptr);
    // Select and its hint are usable only while a document is open and the transparency box is
    // checked.
    m_select->setEnabled(doc && m_transparent->isChecked());
    m_hint->setEnabled(doc && m_transparent->isChecked());
    ShowAdjustments();
}

void ImageDialog::TransparencyToggled(bool on)
{
    // Refresh runs first so that Select's enabled state follows the box, and any armed pick is
    // then cancelled. Turning the box on arms a new pick and changes nothing until a colour is
    // clicked. Turning it off clears the transparent colours at once.
    Refresh();
    CancelColourPick();
    LumoraDoc* doc = m_app.Document();
    if (!doc)
        return;
    if (on) {
        StartColourPick();
        return;
    }
    const LumoraResult cleared = doc->ClearTransparency();
    if (cleared)
        m_app.StartLivePreviewAhead();
    uiShowMessage(this, cleared.message);
    m_host.UpdateStepButtons();
    m_host.RefreshViews();
}

bool ImageDialog::StartColourPick()
{
    CancelColourPick();
    if (!m_view || !m_app.Document())
        return false;
    const QPointer<ImageDialog> form(this);
    const LumoraDoc* pickedFor = m_app.Document();
    m_view->ArmClickHandler(
        [form, pickedFor](const GraphicsViewWidget::Click& click) {
            // A click is ignored when the dialog has gone, the document has changed, or the click
            // has no point in the world.
            if (!form || form->m_app.Document() != pickedFor || !click.worldPoint)
                return;
            // Shift adds the colour to those already transparent, and Ctrl widens the match to
            // kToleranceWithCtrl. Both keys can be held together.
            const bool additive = click.modifiers.testFlag(Qt::ShiftModifier);
            const int tolerance = click.modifiers.testFlag(Qt::ControlModifier) ? kToleranceWithCtrl : 0;
            const LumoraResult picked =
                form->m_app.Document()->PickTransparentColourAt(*click.worldPoint, additive, tolerance);
            if (picked)
                form->m_app.StartLivePreviewAhead();
            uiShowMessage(form, picked.message);
            form->m_host.UpdateStepButtons();
            form->m_host.RefreshViews();
        },
        uiArtwork::ColourPickCursor());
    return true;
}

void ImageDialog::CancelColourPick()
{
    if (m_view)
        m_view->CancelClickHandler();
}

bool ImageDialog::IsPickArmed() const
{
    // True only when there is a view and its click handler is armed. It does not tell which caller
    // armed the handler.
    return m_view && m_view->IsClickHandlerArmed();
}
