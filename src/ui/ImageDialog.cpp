#include "ui/ImageDialog.hpp"

#include "app/LumoraApp.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kToleranceWithCtrl = 20;

QString PixelsText(int pixels)
{
    return QStringLiteral("%1 pixels").arg(pixels);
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
{
    auto* title = new QLabel(QStringLiteral("Image Information"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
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

    const LumoraDoc* doc = m_app.Document();
    m_transparent->setChecked(doc && doc->HasTransparentCells());
    connect(load, &QPushButton::clicked, this, [this] {
        CancelColourPick();
        m_loadImage();
    });
    // The state change, not the click: assistive tools toggle the box without clicking it.
    connect(m_transparent, &QCheckBox::toggled, this, &ImageDialog::TransparencyToggled);
    connect(m_select, &QPushButton::clicked, this, &ImageDialog::StartColourPick);

    Refresh();
}

ImageDialog::~ImageDialog()
{
    CancelColourPick();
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
    m_select->setEnabled(doc && m_transparent->isChecked());
    m_hint->setEnabled(doc && m_transparent->isChecked());
}

void ImageDialog::TransparencyToggled(bool on)
{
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
            if (!form || form->m_app.Document() != pickedFor || !click.worldPoint)
                return;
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
    return m_view && m_view->IsClickHandlerArmed();
}
