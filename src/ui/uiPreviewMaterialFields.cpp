/*
 * Adds the preview's material list, fill colour button and "Use fill " box to a panel's grid, and
 * keeps them in step with the application's preview settings. The constructor loads the current
 * state into the controls before connecting any handler, so loading writes nothing back. Each
 * handler updates the preview settings, writes the matching keys to the settings store, refreshes
 * the button and box icons through ShowInlayColour, and emits Changed. Colours are stored as
 * 24-bit RGB and made opaque for display.
 */
#include "ui/uiPreviewMaterialFields.hpp"

#include "app/LumoraApp.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utSettingsStore.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr const char* kSection = v3dPreviewSettings::kSection;

QColor ColourOf(std::uint32_t rgb)
{
    // The stored colour has no alpha, so full alpha is added here.
    return QColor::fromRgb(0xFF000000u | rgb);
}

} // namespace

const std::array<QColor, 3>& uiPreviewMaterialFields::ExtraInlayColours()
{
    static const std::array<QColor, 3> colours{QColor(150, 0, 0), QColor(0, 150, 0), QColor(0, 0, 150)};
    return colours;
}

uiPreviewMaterialFields::uiPreviewMaterialFields(LumoraApp& app, QWidget& panel, QGridLayout& grid, int& row)
    : QObject(&panel)
    , m_app(app)
    , m_material(new QComboBox(&panel))
    , m_inlayColour(new QPushButton(QStringLiteral("Inlay Color ..."), &panel))
    , m_useFill(new QCheckBox(QStringLiteral("Use fill "), &panel))
{
    m_material->setIconSize(uiArtwork::kPreviewIconSize);
    m_useFill->setIconSize(uiArtwork::kPreviewIconSize);
    auto* materialLabel = new QLabel(QStringLiteral("Material"), &panel);
    m_material->setAccessibleName(materialLabel->text());
    m_material->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_material->setMinimumContentsLength(8);
    materialLabel->setBuddy(m_material);
    grid.addWidget(materialLabel, row, 0);
    // The list spans columns 1 and 2. row is moved past each of the three rows, so the caller
    // continues below them.
    grid.addWidget(m_material, row++, 1, 1, 2);
    grid.addWidget(new QLabel(QStringLiteral("Fill Color"), &panel), row, 0);
    grid.addWidget(m_inlayColour, row++, 1, 1, 2);
    grid.addWidget(m_useFill, row++, 1, 1, 2);

    v3dPreviewSettings& preview = app.Preview();
    preview.CurrentTexturePath(); // brings a stored index outside the list back into it
    // Each material shows its own picture; the plain one a plain block, headings nothing.
    const auto& materials = preview.Materials();
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const QString path = QString::fromStdString(materials[i].path.string());
        QIcon icon;
        if (i == 0)
            icon = QIcon(QString::fromLatin1(uiArtwork::kPlainMaterial));
        else if (!path.isEmpty())
            icon = QIcon(path);
        m_material->addItem(icon, QString::fromStdString(materials[i].name));
    }
    // The controls are set before the connections below, so these calls trigger no handler and
    // write no settings.
    m_material->setCurrentIndex(preview.MaterialIndex());
    m_useFill->setChecked(preview.useInlayColour);
    ShowInlayColour();

    // activated fires only for the user's choice, so the setCurrentIndex inside the handler does
    // not call the handler again.
    connect(m_material, &QComboBox::activated, this, &uiPreviewMaterialFields::OnMaterialChosen);
    connect(m_useFill, &QCheckBox::toggled, this, &uiPreviewMaterialFields::OnUseFillToggled);
    connect(m_inlayColour, &QPushButton::clicked, this, &uiPreviewMaterialFields::OnChooseInlayColour);
}

void uiPreviewMaterialFields::ShowInlayColour()
{
    QPixmap swatch(20, 12);
    swatch.fill(ColourOf(m_app.Preview().InlayRgb()));
    m_inlayColour->setIcon(QIcon(swatch));
    // The colour button works only while the fill is on.
    m_inlayColour->setEnabled(m_app.Preview().useInlayColour);
    const char* fillIcon = m_app.Preview().useInlayColour ? uiArtwork::kFillOn : uiArtwork::kFillOff;
    m_useFill->setIcon(QIcon(QString::fromLatin1(fillIcon)));
}

void uiPreviewMaterialFields::OnMaterialChosen(int index)
{
    v3dPreviewSettings& preview = m_app.Preview();
    const auto& materials = preview.Materials();
    // An index outside the list does nothing.
    if (index < 0 || index >= static_cast<int>(materials.size()))
        return;
    // A folder heading is no material: the one below it is taken.
    if (index > 0 && materials[static_cast<std::size_t>(index)].path.empty())
        index = (index + 1) % static_cast<int>(materials.size());
    m_material->setCurrentIndex(index);
    preview.SetMaterialIndex(index);
    m_app.Settings().WriteInt(kSection, "DefaultMaterialIndex", index);
    if (index == 0 && !preview.useInlayColour)
        m_useFill->setChecked(true); // the plain material is shown in the fill colour
    emit Changed();
}

void uiPreviewMaterialFields::OnUseFillToggled(bool on)
{
    m_app.Preview().useInlayColour = on;
    WriteProfileBool(m_app.Settings(), kSection, "UseInlayColour", on);
    ShowInlayColour();
    emit Changed();
}

void uiPreviewMaterialFields::OnChooseInlayColour()
{
    // The three extra colours take custom slots 0 to 2 each time the dialog opens.
    for (std::size_t i = 0; i < ExtraInlayColours().size(); ++i)
        QColorDialog::setCustomColor(static_cast<int>(i), ExtraInlayColours()[i]);
    v3dPreviewSettings& preview = m_app.Preview();
    const QColor colour =
        QColorDialog::getColor(ColourOf(preview.InlayRgb()), m_inlayColour->window(), QStringLiteral("Inlay Color"));
    // Cancelling the dialog gives an invalid colour, and then nothing changes.
    if (!colour.isValid())
        return;
    // Only the 24 RGB bits are stored; the alpha is dropped.
    preview.SetInlayRgb(colour.rgb() & 0xFFFFFFu);
    utSettingsStore& settings = m_app.Settings();
    settings.WriteInt(kSection, "InlayRed", colour.red());
    settings.WriteInt(kSection, "InlayGreen", colour.green());
    settings.WriteInt(kSection, "InlayBlue", colour.blue());
    ShowInlayColour();
    emit Changed();
}
