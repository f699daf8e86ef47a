#include "ui/uiZZeroChoice.hpp"

#include "ui/uiArtwork.hpp"
#include "ui/uiPanelDialog.hpp"

#include <QButtonGroup>
#include <QMoveEvent>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// The heights of Z zero in the two pictures: the top surface and the bottom of the block.
constexpr int kSurfaceY = 34;
constexpr int kBedY = 72;
constexpr int kGap = 4;

} // namespace

uiZZeroChoice::uiZZeroChoice(uiPanelDialog& panel)
    : QWidget(&panel)
    , m_panel(panel)
    , m_surface(new QRadioButton(this))
    , m_bed(new QRadioButton(this))
{
    m_surface->setAccessibleName(QStringLiteral("Z Zero on the material surface"));
    m_bed->setAccessibleName(QStringLiteral("Z Zero at the machine bed"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {m_surface, m_bed}) {
        radio->setToolTip(radio->accessibleName());
        radio->resize(radio->sizeHint());
        group->addButton(radio);
    }
    m_surface->move(0, kSurfaceY - m_surface->height() / 2);
    m_bed->move(0, kBedY - m_bed->height() / 2);

    // The pictures are placed for the widget at (0, 0) and follow its moves.
    const QRect picture(QPoint(m_surface->width() + kGap, 0), uiArtwork::kMaterialDiagramSize);
    setFixedSize(picture.right() + 1, picture.height());
    m_panel.AddPicture(kOnSurfacePicture, QString::fromLatin1(uiArtwork::kZZeroTop), picture);
    m_panel.AddPicture(kAtBedPicture, QString::fromLatin1(uiArtwork::kZZeroBottom), picture, false);
    // The state change, not the click: assistive tools check a radio button without clicking it.
    connect(m_surface, &QRadioButton::toggled, this, [this](bool onSurface) {
        ShowPicture(onSurface);
        emit Clicked(onSurface);
    });
}

bool uiZZeroChoice::OnSurface() const
{
    return m_surface->isChecked();
}

void uiZZeroChoice::SetOnSurface(bool onSurface)
{
    {
        const QSignalBlocker quiet(m_surface);
        (onSurface ? m_surface : m_bed)->setChecked(true);
    }
    ShowPicture(onSurface);
}

void uiZZeroChoice::ShowPicture(bool onSurface)
{
    m_panel.SetPictureVisible(kOnSurfacePicture, onSurface);
    m_panel.SetPictureVisible(kAtBedPicture, !onSurface);
    setAccessibleDescription(onSurface ? QStringLiteral("Material block with Z zero on its top surface")
                                       : QStringLiteral("Material block with Z zero at its bottom"));
}

void uiZZeroChoice::moveEvent(QMoveEvent* event)
{
    // A move while hidden is reported when the widget is shown, without its old place.
    const QPoint by = pos() - m_picturesAt;
    m_panel.MovePicture(kOnSurfacePicture, by.x(), by.y());
    m_panel.MovePicture(kAtBedPicture, by.x(), by.y());
    m_picturesAt = pos();
    QWidget::moveEvent(event);
}
