#include "ui/CSimulationForm.hpp"

#include "app/LumoraApp.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiPreviewMaterialFields.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

CSimulationForm::CSimulationForm(LumoraApp& app, TaskPanelHost& host, std::function<void()> saveImage, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_previewed(app.Runner(), *this)
    , m_saveViewImage(std::move(saveImage))
{
    BuildControls();
    const v3dPreviewSettings& preview = app.Preview();
    m_animate->setChecked(preview.animatePreview);
    m_drawTool->setChecked(preview.drawTool);
    m_drawTool->setEnabled(preview.animatePreview);
    ShowAnimateIcon();
    ShowPreviewButtons();

    connect(m_preview, &uiPreviewMaterialFields::Changed, this, [this] { m_host.RefreshViews(); });
    connect(m_animate, &QCheckBox::toggled, this, &CSimulationForm::OnAnimateToggled);
    connect(m_drawTool, &QCheckBox::toggled, this, [this](bool on) { m_app.Preview().drawTool = on; });
    connect(m_previewToolpath, &QPushButton::clicked, this, &CSimulationForm::PreviewToolpath);
    // The job has one toolpath: previewing all of them is previewing it.
    connect(m_previewAll, &QPushButton::clicked, this, &CSimulationForm::PreviewToolpath);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (LumoraDoc* doc = m_app.Document())
            doc->ResetPreview();
    });
    connect(m_deleteWaste, &QPushButton::clicked, this, [this] {
        if (LumoraDoc* doc = m_app.Document())
            doc->RemovePreviewWaste();
    });
    connect(m_saveImage, &QPushButton::clicked, this, [this] { m_saveViewImage(); });
    connect(m_close, &QPushButton::clicked, this, &CSimulationForm::Closed);
}

void CSimulationForm::BuildControls()
{
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    int row = 0;
    m_preview = new uiPreviewMaterialFields(m_app, *this, *grid, row);
    m_animate = new QCheckBox(QStringLiteral("Animate preview"), this);
    m_animate->setIconSize(uiArtwork::kPreviewIconSize);
    grid->addWidget(m_animate, row++, 1, 1, 2);
    m_drawTool = new QCheckBox(QStringLiteral("Draw tool"), this);
    grid->addWidget(m_drawTool, row++, 1, 1, 2);
    grid->setRowMinimumHeight(row++, 6);

    const auto addButton = [&](const QString& text, const char* icon) {
        auto* button = new QPushButton(text, this);
        if (icon) {
            button->setIcon(QIcon(QString::fromLatin1(icon)));
            button->setIconSize(uiArtwork::kPreviewIconSize);
        }
        grid->addWidget(button, row++, 0, 1, 3);
        return button;
    };
    m_previewToolpath = addButton(QStringLiteral("Preview Toolpath"), uiArtwork::kPreviewToolpath);
    m_previewAll = addButton(QStringLiteral("Preview All Toolpaths"), uiArtwork::kPreviewAll);
    m_deleteWaste = addButton(QStringLiteral("Delete Waste Material"), uiArtwork::kDeleteWaste);
    m_reset = addButton(QStringLiteral("Reset Preview"), uiArtwork::kResetPreview);
    m_saveImage = addButton(QStringLiteral("Save Preview Image"), uiArtwork::kSaveImage);
    grid->setRowMinimumHeight(row++, 6);
    m_close = addButton(QStringLiteral("Close"), nullptr);
    grid->setRowStretch(row, 1);
}

void CSimulationForm::OnAnimateToggled(bool on)
{
    m_app.Preview().animatePreview = on;
    m_drawTool->setEnabled(on);
    ShowAnimateIcon();
}

void CSimulationForm::ShowAnimateIcon()
{
    const char* icon = m_app.Preview().animatePreview ? uiArtwork::kAnimateOn : uiArtwork::kAnimateOff;
    m_animate->setIcon(QIcon(QString::fromLatin1(icon)));
}

void CSimulationForm::ShowPreviewButtons()
{
    const LumoraDoc* doc = m_app.Document();
    const bool canPreview = doc && doc->Toolpath();
    const bool hasPreview = doc && doc->PreviewRelief();
    m_previewToolpath->setEnabled(canPreview);
    m_previewAll->setEnabled(canPreview);
    m_deleteWaste->setEnabled(hasPreview);
    m_reset->setEnabled(hasPreview);
}

void CSimulationForm::PreviewToolpath()
{
    if (!m_app.Document())
        return;
    m_previewed.Then(m_app.StartPreviewToolpath(), [this](const LumoraResult& previewed) {
        uiShowMessage(this, previewed.message);
        ShowPreviewButtons();
        m_host.RefreshViews();
    });
}
