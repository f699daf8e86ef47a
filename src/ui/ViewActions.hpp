#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class GraphicsViewWidget;
class QAction;
class utSettingsStore;

// The commands of the 3-D view as actions, each carrying its command id as data, for the main
// window's menus and toolbars. They act on the bound view; their check marks and enabled states
// follow it. Without a view every command is disabled.
class ViewActions : public QObject {
    Q_OBJECT
public:
    // The ids the view's commands have always had, kept for the reason LumoraCommand's are.
    static constexpr int kZoomToFit = 32800;
    static constexpr int kShadedMode = 32869;
    static constexpr int kGradientBackground = 32870;
    static constexpr int kLightFollowsViewer = 32889;
    static constexpr int kDrawRapidMoves = 32906;
    static constexpr int kDrawPlungeMoves = 32907;
    static constexpr int kDrawRetractMoves = 32908;
    static constexpr int kDrawOrigin = 32916;
    static constexpr int kViewIsometric = 32977;
    static constexpr int kViewDownZ = 32978;
    static constexpr int kSaveShadedImage = 32996;

    // Save Shaded Image remembers its file type in the settings.
    explicit ViewActions(utSettingsStore& settings, QObject* parent = nullptr);

    // Binds the commands to a view (null for none). The view also takes the actions, so that their
    // keys work while it shows.
    void SetView(GraphicsViewWidget* view);
    GraphicsViewWidget* View() const { return m_view; }

    const QList<QAction*>& Actions() const { return m_actions; }
    // The action of a command id; null for an id that is not a view command.
    QAction* Action(int id) const;

public Q_SLOTS:
    // Brings the check marks and enabled states up to date with the view.
    void UpdateStates();

private:
    void Run(int id);

    utSettingsStore& m_settings;
    QPointer<GraphicsViewWidget> m_view;
    QList<QAction*> m_actions;
};
