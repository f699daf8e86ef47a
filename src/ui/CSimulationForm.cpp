#include "ui/CSimulationForm.hpp"

#include "app/LumoraApp.hpp"
#include "ui/TaskPanelHost.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiPreviewMaterialFields.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

CSimulationForm::CSimulationForm(LumoraApp& app, TaskPanelHost& host, std::function<void()> saveImage, QWidget* parent)
    : uiPanelDialog(parent)
    , m_app(app)
    , m_host(host)
    , m_saveViewImage(std::move(saveImage))
{
    BuildControls();
    const v3dPreviewSettings& preview = app.Preview();
    m_animate->setChecked(preview.animatePreview);
    m_drawTool->setChecked(preview.drawTool);
    m_drawTool->setEnabled(preview.animatePreview);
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
    grid->addWidget(m_animate, row++, 1, 1, 2);
    m_drawTool = new QCheckBox(QStringLiteral("Draw tool"), this);
    grid->addWidget(m_drawTool, row++, 1, 1, 2);
    grid->setRowMinimumHeight(row++, 6);

    const auto addButton = [&](const QString& text) {
        auto* button = new QPushButton(text, this);
        grid->addWidget(button, row++, 0, 1, 3);
        return button;
    };
    m_previewToolpath = addButton(QStringLiteral("Preview Toolpath"));
    m_previewAll = addButton(QStringLiteral("Preview All Toolpaths"));
    m_deleteWaste = addButton(QStringLiteral("Delete Waste Material"));
    m_reset = addButton(QStringLiteral("Reset Preview"));
    m_saveImage = addButton(QStringLiteral("Save Preview Image"));
    grid->setRowMinimumHeight(row++, 6);
    m_close = addButton(QStringLiteral("Close"));
    grid->setRowStretch(row, 1);
}

void CSimulationForm::OnAnimateToggled(bool on)
{
    m_app.Preview().animatePreview = on;
    m_drawTool->setEnabled(on);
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
    LumoraDoc* doc = m_app.Document();
    if (!doc)
        return;
    const LumoraResult previewed = doc->PreviewToolpath();
    uiShowMessage(this, previewed.message);
    ShowPreviewButtons();
    m_host.RefreshViews();
}
