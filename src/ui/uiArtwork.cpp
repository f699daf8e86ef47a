/*
 * Registers the compiled-in pictures and builds the two values that need code: the colour-pick
 * cursor and the picture of a tool kind.
 */
#include "ui/uiArtwork.hpp"

#include "machining/mcTool.hpp"

#include <QIcon>
#include <QPixmap>

// The resources live in a static library, whose registration the linker would otherwise drop.
static void InitLumoraResources()
{
    Q_INIT_RESOURCE(lumora);
}

void uiArtwork::LoadResources()
{
    InitLumoraResources();
}

QCursor uiArtwork::ColourPickCursor()
{
    constexpr QSize kSize{32, 32};
    // The hot spot is at (2, 30), near the bottom-left corner of the 32 x 32 pixmap.
    constexpr QPoint kTip{2, 30};
    return QCursor(QIcon(QString::fromLatin1(kColourPickCursor)).pixmap(kSize), kTip.x(), kTip.y());
}

const char* uiArtwork::ToolPicture(int kind)
{
    switch (static_cast<mcToolKind>(kind)) {
    case mcToolKind::VBit: return kToolVBit;
    case mcToolKind::Engraving: return kToolEngraving;
    case mcToolKind::BallNose: return kToolBallNose;
    case mcToolKind::EndMill: return kToolEndMill;
    }
    // Reached by any code outside the four listed kinds.
    return nullptr;
}
