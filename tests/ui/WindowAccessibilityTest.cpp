/*
 * Qt Test suite that drives the main window through its task steps and commands and checks what
 * assistive tools are given. It checks that labels are read as the text they show and that those
 * readings follow value changes. It checks that check boxes and radios toggled through accessible
 * actions act as a click would, and that Tab moves focus between the view and the panel. Other
 * slots check the save form's suggested file names, the shown tool name, the cursor pane after a
 * units change and the markup built for messages. Most slots make their own temporary folder and
 * Program, so each starts from a freshly opened picture.
 */
#include "MessageBoxCatcher.hpp"
#include "TestProgram.hpp"

#include "app/LumoraApp.hpp"
#include "app/ToolDatabase.hpp"
#include "machining/mcTool.hpp"
#include "ui/CSimulationForm.hpp"
#include "ui/GraphicsViewWidget.hpp"
#include "ui/LumoraCommands.hpp"
#include "ui/MainWindow.hpp"
#include "ui/TaskPanel.hpp"
#include "ui/ToolDatabaseDialog.hpp"
#include "ui/ToolingParametersDialog.hpp"
#include "ui/ToolpathPosForm.hpp"
#include "ui/ToolpathSaveForm.hpp"
#include "ui/ToolpathSummaryForm.hpp"
#include "ui/uiArtwork.hpp"
#include "ui/uiEstimateFields.hpp"
#include "ui/uiMessageBox.hpp"
#include "ui/uiProgressWindow.hpp"
#include "ui/uiZZeroChoice.hpp"
#include "view3d/v3dShadedImage.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <functional>

using namespace LumoraCommand;

namespace {

// What assistive tools read as the widget's name.
QString ReadName(QWidget* widget)
{
    // The interface can be null, and then an empty string comes back. It cannot equal a label's
    // non-empty text, so a missing interface fails the check instead of crashing.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The text a label shows, as a reader of the screen sees it.
QString ShownText(const QLabel& label)
{
    // A rich-text label is expected to be read as its plain text, so the HTML is rendered through
    // QTextDocument first. For example, "<b>90</b> pixels" compares as "90 pixels".
    if (!Qt::mightBeRichText(label.text()))
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// Every label of the window and its dialogs that shows a text must be read as that text.
void CheckLabelsAreReadAsShown(const QWidget& top, const char* where)
{
    // Widgets laid out into a shown window are shown once the events have run.
    QCoreApplication::processEvents();
    // findChildren searches recursively, so labels inside dialogs parented to the window are
    // checked too.
    for (QLabel* label : top.findChildren<QLabel*>()) {
        // Hidden labels are not seen by a reader, and an empty label has nothing to compare, so
        // both are skipped.
        if (!label->isVisibleTo(&top) || label->text().isEmpty())
            continue;
        // The failure message names the place, the shown text and the text that is read, so a
        // mismatch can be found without a debugger.
        QVERIFY2(ReadName(label) == ShownText(*label),
                 qPrintable(QStringLiteral("%1: \"%2\" is read as \"%3\"")
                                .arg(QString::fromLatin1(where), ShownText(*label), ReadName(label))));
    }
}

// Replaces the edit's text as typing would.
void Type(QLineEdit* edit, const QString& text)
{
    // Selecting everything first makes the typed keys replace the old value instead of appending
    // to it. For example, typing "7" sets the scale factor to 7.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Matches on the widget's own accessibleName and returns the first match. qFatal stops the whole
// run when no edit matches, since a null edit would crash the next call anyway.
QLineEdit* EditNamed(const QWidget& form, const QString& name)
{
    for (QLineEdit* edit : form.findChildren<QLineEdit*>())
        if (edit->accessibleName() == name)
            return edit;
    qFatal("no edit named %s", qPrintable(name));
}

// The visible button that assistive tools know by the name.
QAbstractButton* ButtonNamed(const QWidget& top, const QString& name)
{
    // Only buttons visible under top are considered, and the first one whose accessible name
    // matches is returned.
    for (QAbstractButton* button : top.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&top) && ReadName(button) == name)
            return button;
    qFatal("no button named %s", qPrintable(name));
}

// Toggles a check box or radio button as a screen reader does: through its accessible action.
void ToggleAsAssistiveTool(QAbstractButton* button)
{
    // Going through doAction, rather than click(), is what the tests using this exercise. QVERIFY
    // returns from this helper early if the toggle action is not offered.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

// The window with a picture open whose name is the job's, carved by a named V-bit.
struct Program : TestProgram {
    // The default picture name becomes the job name that the save test expects in its suggested
    // file names. The picture is written into the test folder and opened before any slot uses the
    // window.
    explicit Program(const QTemporaryDir& folder, const char* pictureName = "Garden gate.png")
        : TestProgram(folder)
    {
        window.show();
        QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, pictureName, 60, 40)));
    }

    // Sets thickness, a 60-degree V-bit and carving depth in whichever units the material uses (19
    // mm or 0.75 in, 6 mm or 0.25 in, 1 mm or 0.04 in), then runs the calculation. Slots call this
    // when they need a calculated toolpath.
    LumoraResult Calculate()
    {
        mcMaterialBlock block = app.Material();
        block.SetThickness(block.InMM() ? 19.0 : 0.75);
        app.ApplyMaterialSetup(block, false);
        app.Carving().currentTool = ToolDatabase::MakeVBit(60.0, block.InMM() ? 6.0 : 0.25, block.InMM());
        app.Carving().carvingDepth = block.InMM() ? 1.0 : 0.04;
        return app.Calculate();
    }

    // The form the task panel currently shows. It changes with StartStep and commands, so callers
    // fetch it again after each switch.
    QWidget& Form() const { return *window.Tasks().Form(); }
    // Aborts the run if the panel shows a form of another type, so callers can use the result
    // without a null check.
    template <class T> T& FormAs() const
    {
        auto* form = qobject_cast<T*>(window.Tasks().Form());
        if (!form)
            qFatal("the task panel shows another form");
        return *form;
    }
};

} // namespace

// Qt Test runs each private slot as a test, with initTestCase first.
class WindowAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Loads the artwork resources once, before any window is built.
    void initTestCase() { uiArtwork::LoadResources(); }

    // Visits all four steps and three panel commands after a calculation, so every form has
    // content to show. The tool database dialog is checked as its own top widget.
    void everyTextOfEveryPanelIsReadAsShown()
    {
        QTemporaryDir folder;
        Program program(folder);
        QVERIFY(program.Calculate());
        // Captures program by reference, so each call checks the window in whatever state the loop
        // has just put it in.
        const auto check = [&](const char* where) { CheckLabelsAreReadAsShown(program.window, where); };
        for (const int step : {1, 2, 3, 4}) {
            program.window.StartStep(step);
            check(qPrintable(QStringLiteral("step %1").arg(step)));
        }
        for (const int command : {kToolpathTiming, kToolpathPosition, kPreviewToolpaths}) {
            program.window.CommandAction(command)->trigger();
            // The action's own text names the place in a failure message.
            check(qPrintable(program.window.CommandAction(command)->text()));
        }
        ToolDatabaseDialog database(program.app.Files(), program.app.Settings(), true, nullptr, {}, &program.window);
        database.show();
        CheckLabelsAreReadAsShown(database, "tool database");
    }

    // Each table row names a step, a way to find a label, a change, and the text expected after
    // it. The label must be read as its text both before and after the change.
    void shownValuesFollowTheirChanges()
    {
        QTemporaryDir folder;
        Program program(folder);
        MainWindow& window = program.window;
        // Searches the current form on every call, because a step change or a new picture can
        // replace the form. Returns null when no label has that description.
        const auto labelDescribed = [&](const char* description) -> QLabel* {
            for (QLabel* label : program.Form().findChildren<QLabel*>())
                if (label->accessibleDescription() == QLatin1String(description))
                    return label;
            return nullptr;
        };
        const struct {
            const char* what;
            int step;
            std::function<QLabel*()> find;
            std::function<void()> change;
            std::function<QString()> shown;
        } values[] = {
            {"job size", 4, [&] { return &window.JobSizePane(); }, [&] { window.SetJobSizeText(true, 12.5, 7.25); },
             [&] { return MainWindow::JobSizeText(true, 12.5, 7.25, program.app.Material().InMM()); }},
            {"cursor position", 4, [&] { return &window.CursorPane(); },
             [&] { emit window.ViewWidget()->PointUnderMouse(utVector3D{1.5, 2.0, -0.25}); },
             [] { return GraphicsViewWidget::PointText(utVector3D{1.5, 2.0, -0.25}); }},
            {"machining time", 4, [&] { return labelDescribed("Estimated machining time"); },
             [&] { Type(EditNamed(window, QStringLiteral("Scale Factor")), QStringLiteral("7")); },
             [&] { return QString::fromStdString(program.app.MachiningTimeText()); }},
            {"picture width", 1, [&] { return window.Tasks().Form()->findChild<QLabel*>(QStringLiteral("pictureWidth")); },
             [&] {
                 // The calculated job is changed: opening another picture asks first.
                 MessageBoxCatcher user(QMessageBox::Discard);
                 // Opening another picture over a calculated job raises a prompt, which the
                 // catcher answers with Discard. The new 90 by 30 picture makes the width label
                 // show "90 pixels".
                 QVERIFY(OpenAndWait(window, WriteSquarePicture(folder, "wide.png", 90, 30)));
             },
             [] { return QStringLiteral("90 pixels"); }},
        };
        // The calculation has to come first, so that there is a machining time to show and so that
        // opening another picture prompts.
        QVERIFY(program.Calculate());
        // The summary's total, and the progress in the status bar with its percentage.
        window.CommandAction(kToolpathTiming)->trigger();
        // Changing the rapid rate changes the summary total, which must then be read as the app's
        // own total text.
        Type(EditNamed(program.Form(), QStringLiteral("Rapid Rate")), QStringLiteral("3"));
        QLabel* total = labelDescribed("Total machining time");
        QVERIFY(total);
        QCOMPARE(ReadName(total), QString::fromStdString(program.app.MachiningTimeSummary().total));
        {
            // A progress of 4 steps set to 3 is 3/4, which is 75%. The status bar message must end
            // with "(75%)" and be the progress window's accessible name. The inner scope destroys
            // the progress window before the table runs.
            uiProgressWindow progress(*window.statusBar(), QStringLiteral("Calculating toolpath"), 4);
            progress.SetPos(3, true);
            QVERIFY(window.statusBar()->currentMessage().endsWith(QStringLiteral("(75%)")));
            QCOMPARE(ReadName(&progress), window.statusBar()->currentMessage());
        }

        for (const auto& value : values) {
            window.StartStep(value.step);
            // The label is looked up again after the change, because the change may rebuild the
            // form that holds it.
            QLabel* label = value.find();
            QVERIFY2(label, value.what);
            QCOMPARE(ReadName(label), label->text());
            value.change();
            label = value.find();
            QVERIFY2(label, value.what);
            QCOMPARE(label->text(), value.shown());
            QCOMPARE(ReadName(label), value.shown());
        }
    }

    // Each row names a control, reads an effect before the toggle, toggles the control through its
    // accessible action, and compares the effect with the value the row expects from that earlier
    // reading.
    void checkBoxesAndRadiosToggledByAssistiveToolsAct()
    {
        QTemporaryDir folder;
        const struct {
            int step;
            std::function<QString(Program&)> control;
            std::function<QString(Program&)> effect;
            std::function<QString(const QString& before)> expected;
        } toggles[] = {
            {1, [](Program&) { return QStringLiteral("Make color transparent"); },
             [](Program& p) {
                 // Bools passed to arg print as 1 or 0, so "1 1" means the colour button is
                 // enabled and the view waits for a click.
                 const bool pickable = p.Form().findChild<QPushButton*>(QStringLiteral("selectColour"))->isEnabled();
                 return QStringLiteral("%1 %2").arg(pickable).arg(p.window.ViewWidget()->IsClickHandlerArmed());
             },
             [](const QString&) { return QStringLiteral("1 1"); }},
            {3, [](Program&) { return QStringLiteral("Cross Hatch"); },
             [](Program& p) { return p.Form().findChild<QLabel*>(QStringLiteral("lineCount"))->text(); },
             [](const QString& lines) { return QString::number(2 * lines.toInt()); }},
            {3, [](Program&) { return QStringLiteral("Invert light / dark areas"); },
             [](Program& p) { return QString::number(p.app.Document()->Toolpath() != nullptr); },
             [](const QString&) { return QStringLiteral("0"); }},
            {2, [](Program& p) { return QString::fromLatin1(p.app.Material().InMM() ? "inches" : "mm"); },
             [](Program& p) {
                 // Finds the unit label, whose text is "mm" or "inches". An empty string comes
                 // back if neither is shown.
                 for (const QLabel* label : p.Form().findChildren<QLabel*>())
                     if (label->text() == QLatin1String("mm") || label->text() == QLatin1String("inches"))
                         return label->text();
                 return QString();
             },
             [](const QString& unit) { return QString::fromLatin1(unit == QLatin1String("mm") ? "inches" : "mm"); }},
            {2,
             [](Program& p) {
                 // Names the radio for the Z zero choice that is not current, so toggling it
                 // changes the setting.
                 return QString::fromLatin1(p.app.Material().ZOriginOnSurface() ? "Z Zero at the machine bed"
                                                                                 : "Z Zero on the material surface");
             },
             [](Program& p) { return p.Form().findChild<uiZZeroChoice*>()->accessibleDescription(); },
             [](const QString& diagram) {
                 // The diagram's description must switch to the other end of the block from the
                 // one it described before.
                 return QString::fromLatin1(diagram.contains(QLatin1String("top"))
                                                ? "Material block with Z zero at its bottom"
                                                : "Material block with Z zero on its top surface");
             }},
        };
        for (const auto& toggle : toggles) {
            // A fresh Program for each row keeps the toggles from stacking. Each one writes and
            // opens the picture in the shared folder again.
            Program program(folder);
            QVERIFY(program.Calculate());
            program.window.StartStep(toggle.step);
            QAbstractButton* button = ButtonNamed(program.Form(), toggle.control(program));
            const QString before = toggle.effect(program);
            ToggleAsAssistiveTool(button);
            // Each named control starts unchecked, so a toggle that worked leaves it checked.
            QVERIFY(button->isChecked());
            // The control's name labels any failing row.
            QVERIFY2(toggle.effect(program) == toggle.expected(before), qPrintable(toggle.control(program)));
        }
    }

    void tabMovesBetweenTheViewAndThePanel()
    {
        QTemporaryDir folder;
        Program program(folder);
        // Keyboard focus goes only to an active window, so the slot waits for activation before
        // setting focus.
        QVERIFY(QTest::qWaitForWindowActive(&program.window));
        GraphicsViewWidget* view = program.window.ViewWidget();
        // QTRY_VERIFY polls, because the focus change can arrive through the event loop.
        view->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Tab);
        QWidget* inPanel = QApplication::focusWidget();
        QVERIFY(inPanel && inPanel != view);
        // On failure, reports the class and object name of whatever took the focus instead.
        QVERIFY2(program.window.StartUpPane().isAncestorOf(inPanel),
                 inPanel->metaObject()->className() + QByteArray(" ") + inPanel->objectName().toUtf8());
        QTest::keyClick(inPanel, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), view);
    }

    // The file chooser is replaced by a lambda that records each suggested path. The first save
    // answers with a file in "out". The second is answered with an empty string, so only its
    // suggestion matters. That suggestion must keep the job's name and move to the folder last
    // used.
    void theToolpathFileIsOfferedUnderTheJobsNameInTheFolderLastUsed()
    {
        QTemporaryDir folder;
        Program program(folder);
        program.app.BuildPostProcessorList({});
        QVERIFY(program.Calculate());
        program.window.StartStep(4);
        auto& form = program.FormAs<ToolpathSaveForm>();
        const std::vector<mcPostProcessorEntry>& posts = program.app.PostProcessors();
        QVERIFY(!posts.empty());
        // The extension comes from the selected post processor, so the expected names match
        // whichever post is chosen.
        const QString extension =
            QString::fromStdString(posts[static_cast<std::size_t>(program.app.SelectedPostIndex())].extension);
        QDir(folder.path()).mkdir(QStringLiteral("out"));
        const QString elsewhere = folder.filePath(QStringLiteral("out/first.") + extension);
        QStringList offered;
        form.SetFileChooser([&](QWidget*, const QString&, const QString& suggested, const QString&) {
            offered << suggested;
            return offered.size() == 1 ? elsewhere : QString();
        });
        // Catches any message box the save raises, so the test does not block on it.
        MessageBoxCatcher answers;
        form.SaveButton().click();
        // Written on the job runner.
        QVERIFY(QTest::qWaitFor([&] { return !program.app.IsBusy(); }, 60000));
        QVERIFY(QFileInfo::exists(elsewhere));
        form.SaveButton().click();
        // The first suggestion sits beside the picture. The second is in "out", and it uses the
        // job name rather than the "first" name the user chose.
        QCOMPARE(offered, QStringList({folder.filePath(QStringLiteral("Garden gate.")) + extension,
                                       folder.filePath(QStringLiteral("out/Garden gate.")) + extension}));
    }

    // A V-bit with a user-given name must show that name. The geometry label, still visible,
    // carries the type, angle and diameter in inches.
    void theCarvingToolIsShownByTheNameTheUserGaveIt()
    {
        QTemporaryDir folder;
        Program program(folder);
        mcToolData data = ToolDatabase::MakeVBit(60.0, 0.25, false)->Data();
        data.name = "My Woodcarving V-bit";
        program.app.Carving().currentTool = std::make_unique<mcVBitTool>(60.0, data);
        program.window.StartStep(3);
        QWidget& form = program.Form();
        const QLabel* name = form.findChild<QLabel*>(QStringLiteral("toolName"));
        const QLabel* geometry = form.findChild<QLabel*>(QStringLiteral("toolGeometry"));
        QVERIFY(name && geometry);
        QCOMPARE(name->text(), QStringLiteral("My Woodcarving V-bit"));
        QCOMPARE(geometry->text(), QStringLiteral("V-Bit (60 deg 0.25 inches)"));
        QVERIFY(geometry->isVisibleTo(&form));
    }

    // A point shown in one unit must be cleared once the material switches to the other unit. The
    // expected pane text is a single space.
    void theCursorPaneForgetsAPointReadInTheOtherUnits()
    {
        QTemporaryDir folder;
        Program program(folder);
        program.window.StartStep(2);
        emit program.window.ViewWidget()->PointUnderMouse(utVector3D{1.0, 2.0, 0.0});
        QVERIFY(program.window.CursorPane().text().startsWith(QStringLiteral("X:")));
        // Toggles the radio for the unit the material is not in, then applies the change.
        ToggleAsAssistiveTool(
            ButtonNamed(program.Form(), QString::fromLatin1(program.app.Material().InMM() ? "inches" : "mm")));
        qobject_cast<QPushButton*>(ButtonNamed(program.Form(), QStringLiteral("Apply")))->click();
        QCOMPARE(program.window.CursorPane().text(), QStringLiteral(" "));
    }

    // The warning's text after "'View - " up to the next quote must be the text of an action in
    // the menu whose text is "&View".
    void theGifWarningNamesACommandOfTheViewMenu()
    {
        QTemporaryDir folder;
        Program program(folder);
        const QRegularExpressionMatch named =
            QRegularExpression(QStringLiteral("'View - ([^']+)")).match(QString::fromStdString(GifBackgroundWarning().body));
        QVERIFY(named.hasMatch());
        QStringList viewCommands;
        for (QAction* menu : program.window.menuBar()->actions())
            if (menu->text() == QStringLiteral("&View"))
                for (QAction* action : menu->menu()->actions())
                    viewCommands << action->text();
        QVERIFY2(viewCommands.contains(named.captured(1)), qPrintable(named.captured(1)));
    }

    // Each message becomes a maroon h2 heading followed by a rule. Its lines are joined with <br>,
    // newlines before the first line and after the last are dropped, and "\r\n" counts as one line
    // break. Four newlines in a row become two <br>. Text is HTML-escaped before marking, so the
    // "b" inside "<b>" gets bold while its brackets stay escaped. Where "ALL" and "ALLOY" both
    // start at one place, the longer ALLOY is marked.
    void messagesShowTheirHeadingOverARuleAndTheirLinesWithoutExtraEmptyLines()
    {
        const QString heading = QStringLiteral("<h2><font color='maroon'>Cutting Parameters are invalid ...</font></h2><hr>");
        const struct {
            utMessage message;
            QString shown;
        } messages[] = {
            {{"Cutting Parameters are invalid ...", "The stepover is not valid\nA stepover of less than 100% is required", {}},
             heading + QStringLiteral("The stepover is not valid<br>A stepover of less than 100% is required")},
            {{"Cutting Parameters are invalid ...", "\n\nDiameter must be greater than 0.0\r\nPass depth < 1 & more\n\n\n\n", {}},
             heading + QStringLiteral("Diameter must be greater than 0.0<br>Pass depth &lt; 1 &amp; more")},
            {{"A <b> & B", "One\n\n\n\nTwo", {}},
             QStringLiteral("<h2><font color='maroon'>A &lt;b&gt; &amp; B</font></h2><hr>One<br><br>Two")},
            // Marked phrases wherever they occur, the longer first where two start at one place.
            {{"H", "Use ALL of ALLOY, b and <b>", {{"ALL", utMessage::Mark::Strong}, {"ALLOY", utMessage::Mark::Alert}, {"b", utMessage::Mark::Strong}}},
             QStringLiteral("<h2><font color='maroon'>H</font></h2><hr>Use <b>ALL</b> of <font color='red'>ALLOY</font>, "
                            "<b>b</b> and &lt;<b>b</b>&gt;")},
        };
        for (const auto& m : messages)
            QCOMPARE(uiMessageText(m.message), m.shown);

        // The words of the GIF warning keep their menu command in bold.
        QVERIFY(uiMessageText(GifBackgroundWarning()).contains(QStringLiteral("Use the <b>'View - Toggle Gradient Background'</b> menu")));
    }

    // A message with no heading is shown as plain text. Outer newlines are trimmed, the inner
    // blank line is kept and markup is left as written. The message that holds only whitespace
    // shows no box, so exactly one text is caught.
    void aMessageOfLinesAloneIsShownAsPlainText()
    {
        MessageBoxCatcher messages;
        uiShowMessage(nullptr, utMessage{{}, "\nOne <b>two</b>\n\nthree\n", {}});
        uiShowMessage(nullptr, std::string(" \n "));
        QCOMPARE(messages.texts, QStringList{QStringLiteral("One <b>two</b>\n\nthree")});
    }
};

// Generates main with a QApplication. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(WindowAccessibilityTest)
#include "WindowAccessibilityTest.moc"
