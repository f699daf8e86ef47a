/*
 * Qt Test cases that drive the tool database dialog the way a user would, through its named child
 * controls: typing into line edits, choosing drop-list entries and clicking buttons. Each case
 * then checks the listed names, which fields are shown and the tool that ResultTool hands back.
 * Before every case, init creates a fresh temporary folder with install and user paths and an
 * empty in-memory settings store. A user database therefore exists only when a case writes one
 * with WriteUserDatabase or the dialog saves it on accept. The helpers at the top look controls up
 * by object name and abort the run when one is missing.
 */
#include "MessageBoxCatcher.hpp"

#include "app/ToolDatabase.hpp"
#include "app/UserDataFiles.hpp"
#include "machining/mcTool.hpp"
#include "ui/ToolDatabaseDialog.hpp"
#include "ui/uiArtwork.hpp"
#include "util/utFileContents.hpp"
#include "util/utMemorySettingsStore.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Looks the control up by object name among the dialog's descendants. If none is found, qFatal
// ends the whole test run, so a renamed control stops the tests at once instead of handing a null
// pointer to the checks.
template <typename T>
T* Control(const QWidget& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

QLineEdit* Edit(const QWidget& dialog, const char* name)
{
    return Control<QLineEdit>(dialog, name);
}

void Type(QLineEdit* edit, const QString& text)
{
    // Selecting everything first makes the key clicks replace the old text rather than insert at
    // the cursor. The clicks then reach the dialog as ordinary typing.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Chooses an entry of a drop list as the user does.
void Choose(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    if (index < 0)
        qFatal("no entry %s", qPrintable(text));
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to run the dialog's handlers for a user's pick.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

QStringList ListedNames(const QWidget& dialog)
{
    const auto* list = Control<QTreeWidget>(dialog, "toolList");
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void SelectEntry(const QWidget& dialog, int row)
{
    auto* list = Control<QTreeWidget>(dialog, "toolList");
    list->setCurrentItem(list->topLevelItem(row));
}

// Starts from the defaults ToolDatabase::NewToolData(true) gives and sets the pass depth to a
// quarter of the diameter; for example, 6 mm gives 1.5 mm.
mcToolData Data(double diameter)
{
    mcToolData data = ToolDatabase::NewToolData(true);
    data.diameter = diameter;
    data.passDepth = diameter / 4.0;
    return data;
}

// Kinds the dialog is told the caller can use in most cases; the kind-refusal case passes only
// VBit instead.
const std::vector<mcToolKind> kCarvingKinds{mcToolKind::VBit, mcToolKind::BallNose, mcToolKind::Engraving};

} // namespace

class ToolDatabaseDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { uiArtwork::LoadResources(); }
    void init();
    void aNewToolIsAddedAndSavedToTheUsersFile();
    void theNameFollowsTheSizeUntilTheUserTypesOne();
    void theUsersDatabaseStartsFromTheInstalledOne();
    void copyDeleteAndOrderChangeTheList();
    void aBadValueIsRefusedWithItsMessage();
    void okRefusesAKindTheCallerCannotUseWhileApplyStoresIt();
    void leavingChangedFieldsAsksFirst();
    void editingOneToolTouchesNoFile();

private:
    std::unique_ptr<UserDataFiles> m_files;
    std::unique_ptr<QTemporaryDir> m_folder;
    utMemorySettingsStore m_settings;

    // Where the dialog saves the user's copy of the tool database, inside the temporary user
    // folder.
    std::filesystem::path UserDatabase() const { return m_files->UserPath(UserDataFiles::kToolDatabase); }
    ToolDatabase SavedDatabase() const
    {
        ToolDatabase database;
        // A failed read only warns and returns the empty database, so the size checks that follow
        // are the ones that fail.
        if (database.Read(UserDatabase()) != ToolDatabase::ReadResult::Read)
            qWarning("the user's tool database cannot be read");
        return database;
    }
    // A user's database of the given tools.
    void WriteUserDatabase(std::vector<std::unique_ptr<mcTool>> tools)
    {
        ToolDatabase database;
        database.Tools() = std::move(tools);
        // A true result from Save counts as failure here. QVERIFY then returns from this helper,
        // and the test itself carries on.
        QVERIFY(!database.Save(*m_files));
    }
};

void ToolDatabaseDialogTest::init()
{
    // A new temporary directory for every case, so no file written by one case is read by the
    // next.
    m_folder = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<UserDataFiles>(m_folder->filePath("install").toStdString(),
                                              m_folder->filePath("user").toStdString());
    // Reset so that no value a previous case stored in settings reaches the next dialog.
    m_settings = utMemorySettingsStore();
}

void ToolDatabaseDialogTest::aNewToolIsAddedAndSavedToTheUsersFile()
{
    // True with no tool opens the whole database; the single-tool case passes false and a tool and
    // gets a different title. Both the install and user folders are empty here, so nothing is
    // listed.
    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, kCarvingKinds);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tool Database"));
    QVERIFY(ListedNames(dialog).isEmpty());
    QVERIFY(!Control<QPushButton>(dialog, "copyTool")->isEnabled());
    QVERIFY(!Control<QPushButton>(dialog, "deleteTool")->isEnabled());

    Control<QPushButton>(dialog, "newTool")->click();
    // After New, only the name is shown; size fields stay hidden until a tool type is chosen.
    QVERIFY(!Edit(dialog, "name")->isHidden());
    QVERIFY(Edit(dialog, "diameter")->isHidden());
    Type(Edit(dialog, "name"), QStringLiteral("Fine point"));
    Choose(Control<QComboBox>(dialog, "toolType"), QStringLiteral("V-Bit"));
    QVERIFY(!Edit(dialog, "angle")->isHidden());
    // A V-bit shows its angle but not the flat diameter, which the engraving kind uses.
    QVERIFY(Edit(dialog, "flatDiameter")->isHidden());
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Fine point")); // typed names stay
    Type(Edit(dialog, "diameter"), QStringLiteral("6"));
    Type(Edit(dialog, "angle"), QStringLiteral("60"));
    Type(Edit(dialog, "passDepth"), QStringLiteral("2"));
    Type(Edit(dialog, "feedRate"), QStringLiteral("40"));
    // This entry is stored as rateUnits 1, as the check on the result below shows.
    Choose(Control<QComboBox>(dialog, "rateUnits"), QStringLiteral("mm/min"));
    QVERIFY(Control<QPushButton>(dialog, "apply")->isEnabled());

    Control<QPushButton>(dialog, "apply")->click();
    QCOMPARE(ListedNames(dialog), QStringList{QStringLiteral("Fine point")});
    QVERIFY(!Control<QPushButton>(dialog, "apply")->isEnabled());
    QVERIFY(!std::filesystem::exists(UserDatabase())); // Apply keeps the list in memory

    // Accepting writes the list to the user's file and makes the applied tool the result.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const std::unique_ptr<mcTool> chosen = dialog.ResultTool();
    QVERIFY(chosen);
    QCOMPARE(chosen->Kind(), mcToolKind::VBit);
    QCOMPARE(chosen->IncludedAngle(), 60.0);
    QCOMPARE(chosen->Data().diameter, 6.0);
    QCOMPARE(chosen->Data().passDepth, 2.0);
    QCOMPARE(chosen->Data().feedRate, 40.0);
    QCOMPARE(chosen->Data().rateUnits, 1);
    QCOMPARE(chosen->Name(), std::string("Fine point"));
    QVERIFY(chosen.get() != dialog.ResultTool().get()); // every call hands out a new copy

    const ToolDatabase saved = SavedDatabase();
    QCOMPARE(saved.Tools().size(), std::size_t(1));
    QVERIFY(saved.Tools()[0]->IsSameTool(*chosen));
    QCOMPARE(saved.Tools()[0]->Data().stepover, 2.0); // a third of the diameter, as the new values had it
}

// The name is generated from the kind and sizes until the user types one; after that, size changes
// leave it as typed.
void ToolDatabaseDialogTest::theNameFollowsTheSizeUntilTheUserTypesOne()
{
    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, kCarvingKinds);
    Control<QPushButton>(dialog, "newTool")->click();
    Choose(Control<QComboBox>(dialog, "toolType"), QStringLiteral("V-Bit"));
    // A new V-bit starts at 90 degrees and 12 mm, and its generated name shows both.
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("V-Bit (90 deg 12 mm)"));
    Type(Edit(dialog, "diameter"), QStringLiteral("6.35"));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("V-Bit (90 deg 6.35 mm)"));

    // The angle spin steps by 5 above 45 and is named after, as typing is.
    for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("Angle down"))
            button->click();
    }
    // One click down from 90 steps by 5, giving 85.0, and the name follows.
    QCOMPARE(Edit(dialog, "angle")->text(), QStringLiteral("85.0"));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("V-Bit (85 deg 6.35 mm)"));

    // An engraving tool names its included angle, twice the side angle the dialog shows.
    Choose(Control<QComboBox>(dialog, "toolType"), QStringLiteral("Engraving"));
    QCOMPARE(Control<QLabel>(dialog, "toolPicture")->isHidden(), false);
    // A side angle of 15 is shown for an included angle of 30, which is what the name below
    // carries.
    Type(Edit(dialog, "angle"), QStringLiteral("15"));
    Type(Edit(dialog, "flatDiameter"), QStringLiteral("0.3"));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Engraving - 30 Deg Tip 0.3 - 6.35 mm"));

    // Once a name is typed, it stops following the sizes, as the diameter change right after
    // shows.
    Type(Edit(dialog, "name"), QStringLiteral("My engraver"));
    Type(Edit(dialog, "diameter"), QStringLiteral("3"));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("My engraver"));

    // The unit list changes what the numbers mean, not the numbers.
    Choose(Control<QComboBox>(dialog, "toolUnits"), QStringLiteral("inches"));
    QCOMPARE(Edit(dialog, "diameter")->text(), QStringLiteral("3"));
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // Counts labels by text alone, so it checks that two captions switched to inches without
    // naming which ones they are.
    QCOMPARE(int(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "inches"; })), 2);
}

void ToolDatabaseDialogTest::theUsersDatabaseStartsFromTheInstalledOne()
{
    // The build's data folder serves as the install folder while the user folder stays temporary,
    // so the shipped database is read but never written.
    const UserDataFiles shipped(LUMORA_BUILD_DATA_FOLDER, m_folder->filePath("user").toStdString());
    ToolDatabase installed;
    // The installed file is read on its own so the dialog's list can be compared with it.
    QCOMPARE(installed.Read(shipped.InstalledPath(UserDataFiles::kToolDatabase)), ToolDatabase::ReadResult::Read);

    // There is no user file yet, so the dialog lists the installed tools.
    ToolDatabaseDialog dialog(shipped, m_settings, true, nullptr, kCarvingKinds);
    const QStringList names = ListedNames(dialog);
    QCOMPARE(names.size(), int(installed.Tools().size()));
    QCOMPARE(names.front(), QString::fromStdString(installed.Tools()[0]->Name()));
    // The first entry is shown.
    QCOMPARE(Edit(dialog, "name")->text(), names.front());
    QVERIFY(!Control<QPushButton>(dialog, "apply")->isEnabled());
    QVERIFY(Control<QPushButton>(dialog, "deleteTool")->isEnabled());

    // Deleting one entry and accepting creates the user's file with one tool fewer, while the
    // installed file keeps all of them.
    SelectEntry(dialog, 1);
    Control<QPushButton>(dialog, "deleteTool")->click();
    dialog.accept();
    ToolDatabase saved;
    QCOMPARE(saved.Read(shipped.UserPath(UserDataFiles::kToolDatabase)), ToolDatabase::ReadResult::Read);
    QCOMPARE(saved.Tools().size(), installed.Tools().size() - 1);
    QCOMPARE(installed.Read(shipped.InstalledPath(UserDataFiles::kToolDatabase)), ToolDatabase::ReadResult::Read);
    QCOMPARE(int(installed.Tools().size()), names.size()); // the installed copy is left alone
}

void ToolDatabaseDialogTest::copyDeleteAndOrderChangeTheList()
{
    std::vector<std::unique_ptr<mcTool>> tools;
    mcToolData named = Data(6.0);
    // A name ending in a number in parentheses: copies take the next free number and are inserted
    // right after the entry they copy.
    named.name = "Carver (2)";
    tools.push_back(std::make_unique<mcVBitTool>(60.0, named));
    // Left unnamed, so the dialog lists its generated name.
    tools.push_back(std::make_unique<mcBallNoseTool>(Data(3.0)));
    WriteUserDatabase(std::move(tools));

    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, kCarvingKinds);
    QCOMPARE(ListedNames(dialog), (QStringList{"Carver (2)", "Ball Nose 3mm Dia"}));
    // The first entry is current on opening, so this copies Carver (2) into a new Carver (3) at
    // row 1. Copying row 0 again takes 4, because 3 is in use, and inserts it at row 1, which
    // pushes Carver (3) down to row 2.
    Control<QPushButton>(dialog, "copyTool")->click();
    SelectEntry(dialog, 0);
    Control<QPushButton>(dialog, "copyTool")->click();
    QCOMPARE(ListedNames(dialog), (QStringList{"Carver (2)", "Carver (4)", "Carver (3)", "Ball Nose 3mm Dia"}));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Carver (4)")); // the copy is shown

    QToolButton* up = nullptr;
    for (QToolButton* button : dialog.findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Move tool up"))
            up = button;
    QVERIFY(up);
    // Row 3 holds Ball Nose; moving it up swaps it with Carver (3), and Ball Nose stays the entry
    // shown.
    SelectEntry(dialog, 3);
    up->click();
    QCOMPARE(ListedNames(dialog), (QStringList{"Carver (2)", "Carver (4)", "Ball Nose 3mm Dia", "Carver (3)"}));
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Ball Nose 3mm Dia"));

    // Deleting Ball Nose at row 2 moves Carver (3) into that row, so it is shown. Deleting that
    // last row then shows the new last entry, Carver (4).
    Control<QPushButton>(dialog, "deleteTool")->click(); // the entry at the same place is shown next
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Carver (3)"));
    Control<QPushButton>(dialog, "deleteTool")->click(); // the last one
    QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("Carver (4)"));

    dialog.accept();
    const ToolDatabase saved = SavedDatabase();
    QCOMPARE(saved.Tools().size(), std::size_t(2));
    QCOMPARE(saved.Tools()[1]->Name(), std::string("Carver (4)"));
    // The result is the entry shown when the dialog was accepted.
    QCOMPARE(dialog.ResultTool()->Name(), std::string("Carver (4)"));
}

void ToolDatabaseDialogTest::aBadValueIsRefusedWithItsMessage()
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
    tools.push_back(std::make_unique<mcVBitTool>(90.0, Data(12.0)));
    WriteUserDatabase(std::move(tools));
    // A snapshot of the file's bytes, so that a refused OK can be shown to write nothing.
    const auto before = utFileContents::Read(UserDatabase(), ToolDatabase::kLargestFile).bytes;

    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, kCarvingKinds);
    dialog.show();
    // Each case sets one field to a bad value and expects the matching text in a single message
    // box.
    const struct {
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"feedRate", "0", "Feed rate must be greater than 0.0"},
        {"angle", "180", "Angle must be greater than 0.0 and less than 180"},
        {"passDepth", "5.3", "Pass Depth (5.3 mm) is greater than the tool maximum cutting depth"},
        {"name", "v-bit (90 DEG 12 mm)", "A unique name for the tool must be specified"},
    };
    for (const auto& c : cases) {
        // Reselecting row 0 puts the first tool back in the fields before each case.
        SelectEntry(dialog, 0);
        // The old text is kept so it can be typed back after the case, leaving only one bad field
        // in each case.
        const QString previous = Edit(dialog, c.field)->text();
        Type(Edit(dialog, c.field), QString::fromLatin1(c.value));
        // The catcher records only the message boxes shown while it exists, so the count below
        // covers just this accept.
        MessageBoxCatcher messages;
        dialog.accept();
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QString::fromLatin1(c.message)), qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(QStringLiteral("Tool data is invalid")), qPrintable(messages.texts[0]));
        // A refused OK leaves the dialog open.
        QVERIFY(dialog.isVisible());
        Type(Edit(dialog, c.field), previous);
    }
    QCOMPARE(utFileContents::Read(UserDatabase(), ToolDatabase::kLargestFile).bytes, before);
    // The names are generated from angle and diameter, and all the bad edits were typed back, so
    // the list is as it was.
    QCOMPARE(ListedNames(dialog), (QStringList{"V-Bit (60 deg 6 mm)", "V-Bit (90 deg 12 mm)"}));
}

void ToolDatabaseDialogTest::okRefusesAKindTheCallerCannotUseWhileApplyStoresIt()
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcBallNoseTool>(Data(6.0)));
    WriteUserDatabase(std::move(tools));

    // Only V-bits are allowed, and the given text is the refusal message. The stored tool is a
    // ball nose, so OK must refuse it.
    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, {mcToolKind::VBit}, nullptr, "V-bits only here");
    dialog.show();
    MessageBoxCatcher messages;
    dialog.accept();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(messages.texts[0].contains(QStringLiteral("V-bits only here")));
    QVERIFY(dialog.isVisible());

    Type(Edit(dialog, "toolNumber"), QStringLiteral("7"));
    // Apply stores the change without checking the kind: no second message appears, and ResultTool
    // returns the stored tool with tool number 7.
    Control<QPushButton>(dialog, "apply")->click();
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(dialog.ResultTool()->Data().toolNumber, 7);
}

void ToolDatabaseDialogTest::leavingChangedFieldsAsksFirst()
{
    std::vector<std::unique_ptr<mcTool>> tools;
    tools.push_back(std::make_unique<mcVBitTool>(60.0, Data(6.0)));
    tools.push_back(std::make_unique<mcVBitTool>(90.0, Data(12.0)));
    WriteUserDatabase(std::move(tools));

    ToolDatabaseDialog dialog(*m_files, m_settings, true, nullptr, kCarvingKinds);
    dialog.show();
    // Changing a field marks the first entry as changed, so leaving it asks first.
    Type(Edit(dialog, "toolNumber"), QStringLiteral("5"));
    {
        // Answering Cancel keeps the first entry and the typed number. QTRY_COMPARE keeps
        // processing events until the list's current item is the first entry again.
        MessageBoxCatcher cancel(QMessageBox::Cancel);
        SelectEntry(dialog, 1);
        QCOMPARE(cancel.texts.size(), 1);
        QVERIFY(cancel.texts[0].contains(QStringLiteral("Do you want to save the changes?")));
        QTRY_COMPARE(Control<QTreeWidget>(dialog, "toolList")->currentItem()->text(0),
                     QStringLiteral("V-Bit (60 deg 6 mm)"));
        QCOMPARE(Edit(dialog, "toolNumber")->text(), QStringLiteral("5"));
    }
    {
        // Answering Yes saves the change and moves to the second entry.
        MessageBoxCatcher yes(QMessageBox::Yes);
        SelectEntry(dialog, 1);
        QCOMPARE(yes.texts.size(), 1);
        QCOMPARE(Edit(dialog, "name")->text(), QStringLiteral("V-Bit (90 deg 12 mm)"));
    }
    SelectEntry(dialog, 0);
    // Back on the first entry, the number saved by Yes is shown.
    QCOMPARE(Edit(dialog, "toolNumber")->text(), QStringLiteral("5"));
    Type(Edit(dialog, "toolNumber"), QStringLiteral("9"));
    {
        // Answering No drops the 9 and moves on, so the first entry still shows 5.
        MessageBoxCatcher no(QMessageBox::No);
        SelectEntry(dialog, 1);
        QCOMPARE(no.texts.size(), 1);
    }
    SelectEntry(dialog, 0);
    QCOMPARE(Edit(dialog, "toolNumber")->text(), QStringLiteral("5"));
}

void ToolDatabaseDialogTest::editingOneToolTouchesNoFile()
{
    // An engraving tool with a 30 degree included angle, a 0.5 flat diameter and a 3 mm diameter.
    const mcEngravingTool tool(30.0, 0.5, Data(3.0));
    // False with a tool pointer edits that one tool: no list, no Apply, and its kind cannot be
    // changed.
    ToolDatabaseDialog dialog(*m_files, m_settings, false, &tool, kCarvingKinds);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Tool"));
    QVERIFY(!Control<QTreeWidget>(dialog, "toolList")->isVisibleTo(&dialog));
    QVERIFY(!Control<QPushButton>(dialog, "apply")->isVisibleTo(&dialog));
    QVERIFY(!Control<QComboBox>(dialog, "toolType")->isEnabled());
    // The angle field shows the side angle, half of the 30 degree included angle.
    QCOMPARE(Edit(dialog, "angle")->text(), QStringLiteral("15.0"));
    QCOMPARE(Edit(dialog, "flatDiameter")->text(), QStringLiteral("0.5"));
    QCOMPARE(Edit(dialog, "diameter")->text(), QStringLiteral("3.0"));

    Type(Edit(dialog, "diameter"), QStringLiteral("4"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const std::unique_ptr<mcTool> edited = dialog.ResultTool();
    QCOMPARE(edited->Kind(), mcToolKind::Engraving);
    QCOMPARE(edited->Data().diameter, 4.0);
    QCOMPARE(edited->IncludedAngle(), 30.0);
    // The tool's name was never typed, so it is generated again for the new 4 mm diameter.
    QCOMPARE(edited->Name(), std::string("Engraving - 30 Deg Tip 0.5 - 4 mm"));
    // Editing one tool writes nothing, so not even the user folder is created.
    QVERIFY(!std::filesystem::exists(m_files->UserFolder()));
}

// QTEST_MAIN supplies main for this test class, and the moc include is needed because Q_OBJECT is
// declared in a .cpp file.
QTEST_MAIN(ToolDatabaseDialogTest)
#include "ToolDatabaseDialogTest.moc"
