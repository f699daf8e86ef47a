/*
 * Turns the command table into QActions owned by this object, each storing its id as data so
 * Action and UpdateStates can find the command again. A triggered action calls Run, which applies
 * the command to the bound view and then refreshes every check mark and enabled state. SetView
 * moves the actions between views and connects the view's state-change and destroyed signals to
 * UpdateStates. The states therefore also follow changes made elsewhere, and they drop to disabled
 * when the view goes away.
 */
#include "ui/ViewActions.hpp"

#include "ui/GraphicsViewWidget.hpp"
#include "ui/ShadedImageDialog.hpp"
#include "view3d/v3dDrawOptions.hpp"
#include "view3d/v3dPreviewSettings.hpp"

#include <QAction>

namespace {

// One table row: the texts are read as Latin-1, and a null shortcut or status tip means the action
// has none.
struct Command {
    int id;
    const char* text;
    const char* shortcut;
    const char* statusTip;
    bool checkable;
};

// The order here is the order of Actions(), and so of menus built from it.
constexpr Command kCommands[] = {
    {ViewActions::kShadedMode, "Toggle 3D View Shaded Mode", nullptr, nullptr, true},
    {ViewActions::kGradientBackground, "Toggle Gradient Background", nullptr, nullptr, true},
    {ViewActions::kLightFollowsViewer, "Light Follows Viewer", nullptr,
     "Controls if the light moves with the viewing direction or stays relative to model", true},
    {ViewActions::kDrawRapidMoves, "Draw rapid moves", nullptr, nullptr, true},
    {ViewActions::kDrawPlungeMoves, "Draw plunge moves", nullptr, nullptr, true},
    {ViewActions::kDrawRetractMoves, "Draw retract moves", nullptr, nullptr, true},
    {ViewActions::kDrawOrigin, "Draw Origin in 3D View", nullptr, nullptr, true},
    {ViewActions::kZoomToFit, "Zoom to Fit", "F", nullptr, false},
    {ViewActions::kViewDownZ, "View Down Z", "Z", nullptr, false},
    {ViewActions::kViewIsometric, "View Isometric", "I", nullptr, false},
    {ViewActions::kSaveShadedImage, "Save Shaded Image", nullptr, nullptr, false},
};

// The drawing option that a command flips, or null.
bool v3dDrawOptions::*DrawOptionOf(int id)
{
    // Returns a pointer to member, shared by IsChecked and by Run's default branch, so both read
    // and flip the same field.
    switch (id) {
    case ViewActions::kDrawRapidMoves: return &v3dDrawOptions::drawRapidMoves;
    case ViewActions::kDrawPlungeMoves: return &v3dDrawOptions::drawPlungeMoves;
    case ViewActions::kDrawRetractMoves: return &v3dDrawOptions::drawRetractMoves;
    case ViewActions::kDrawOrigin: return &v3dDrawOptions::drawOrigin;
    default: return nullptr;
    }
}

// The check mark of a command in the view's present state.
bool IsChecked(int id, const v3dGraphicsView& view)
{
    switch (id) {
    case ViewActions::kShadedMode: return view.IsShaded();
    case ViewActions::kGradientBackground: return view.HasGradientBackground();
    case ViewActions::kLightFollowsViewer: return view.PreviewSettings().lightFollowsViewer;
    default: {
        bool v3dDrawOptions::*option = DrawOptionOf(id);
        // An id with no case and no drawing option reads as unchecked.
        return option && view.DrawOptions().*option;
    }
    }
}

} // namespace

ViewActions::ViewActions(utSettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    for (const Command& command : kCommands) {
        // Parented to this object, so every action is deleted with it.
        auto* action = new QAction(QString::fromLatin1(command.text), this);
        action->setData(command.id);
        action->setCheckable(command.checkable);
        if (command.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        if (command.statusTip)
            action->setStatusTip(QString::fromLatin1(command.statusTip));
        // The id is captured by value, so each action calls Run with its own command.
        connect(action, &QAction::triggered, this, [this, id = command.id] { Run(id); });
        m_actions.append(action);
    }
    // No view is bound yet, so this disables and unchecks every action.
    UpdateStates();
}

void ViewActions::SetView(GraphicsViewWidget* view)
{
    if (m_view) {
        // Removes every connection from the old view to this object, including the destroyed
        // handler, so a view that is swapped out and later destroyed no longer clears m_view.
        m_view->disconnect(this);
        for (QAction* action : m_actions)
            m_view->removeAction(action);
    }
    m_view = view;
    if (m_view) {
        m_view->addActions(m_actions);
        connect(m_view, &GraphicsViewWidget::ViewStateChanged, this, &ViewActions::UpdateStates);
        // The QPointer would null itself anyway, but UpdateStates must run so the actions turn
        // disabled.
        connect(m_view, &QObject::destroyed, this, [this] {
            m_view = nullptr;
            UpdateStates();
        });
    }
    UpdateStates();
}

QAction* ViewActions::Action(int id) const
{
    for (QAction* action : m_actions)
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void ViewActions::UpdateStates()
{
    for (QAction* action : m_actions) {
        const int id = action->data().toInt();
        if (!m_view) {
            action->setEnabled(false);
            action->setChecked(false);
            continue;
        }
        const v3dGraphicsView& view = m_view->View();
        // Save Shaded Image is the only command with a condition; every other one is enabled
        // whenever a view is bound.
        action->setEnabled(id != kSaveShadedImage || view.CanSaveShadedImage());
        // Commands that are not checkable keep no check mark.
        if (action->isCheckable())
            action->setChecked(IsChecked(id, view));
    }
}

void ViewActions::Run(int id)
{
    if (m_view) {
        v3dGraphicsView& view = m_view->View();
        switch (id) {
        case kShadedMode: view.ToggleShadedMode(); break;
        case kGradientBackground: view.ToggleGradientBackground(); break;
        case kLightFollowsViewer: view.ToggleLightFollowsViewer(); break;
        // Draw Origin uses the view's own toggle; the other three drawing options are flipped
        // directly in the default branch.
        case kDrawOrigin: view.ToggleOriginMarker(); break;
        case kZoomToFit: view.ZoomToFit(); break;
        case kViewDownZ: view.ViewDownZ(); break;
        case kViewIsometric: view.ViewIsometric(); break;
        case kSaveShadedImage: SaveShadedImageWithDialog(view, m_settings, m_view); break;
        default: {
            // Only rapid, plunge and retract reach this branch, since every other table id has a
            // case, so the option is never null here.
            bool v3dDrawOptions::*option = DrawOptionOf(id);
            view.DrawOptions().*option = !(view.DrawOptions().*option);
            // The field was changed directly, so the view is asked to redraw.
            view.RequestRedraw();
        }
        }
    }
    // Runs even without a view, and after every command, so the marks match what the command did.
    UpdateStates();
}
