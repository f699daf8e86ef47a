#pragma once

#include "machining/mcToolpathOutput.hpp"
#include "post/mcPostSection.hpp"
#include "post/mcPostVariable.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class utTokenReader;

// Shows the report of a definition that failed to load: a message box in the GUI, standard error in the CLI.
using mcPostErrorReporter = std::function<void(const std::string& report)>;

// A toolpath writer built from a user-editable post-processor definition (*.pp). The definition names the
// machine, the file extension and units, the line numbering and ending, the number format of every
// variable and up to ten sections of line templates; the writer expands those sections into the output
// file as moves arrive, in the definition's units.
class mcConfigPostProcessor final : public mcToolpathOutput {
    UT_DECLARE_PERSISTENT(mcConfigPostProcessor)
public:
    enum class Section : std::size_t {
        Header,
        Footer,
        ToolChange,
        FirstRapidMove,
        RapidMove,
        PlungeMove,
        FirstFeedMove,
        FeedMove,
        RetractMove,
        FeedRateChange,
    };
    static constexpr std::size_t kSectionCount = 10;
    // Longest section line, its line ending included, and longest error report.
    static constexpr std::size_t kMaxSectionLineLength = 999;
    static constexpr std::size_t kMaxReportLength = 2000;
    // Most text, character and variable items that all section lines together may hold: hundreds of
    // times what a machine's definition needs, a few megabytes of memory.
    static constexpr std::size_t kMaxSectionItems = 50000;

    // Reads the definition. A definition with an error is reported once through `report` (when given) and
    // marked as failed; nothing is thrown.
    explicit mcConfigPostProcessor(const std::filesystem::path& definition, mcPostErrorReporter report = {});
    // Closes an output file still open, without its footer.
    ~mcConfigPostProcessor() override;

    mcConfigPostProcessor(const mcConfigPostProcessor&) = delete;
    mcConfigPostProcessor& operator=(const mcConfigPostProcessor&) = delete;

    bool LoadFailed() const { return m_loadFailed; }
    const std::string& PostName() const { return m_postName; }
    const std::string& FileExtension() const { return m_fileExtension; }
    // The report of the error that stopped loading; empty after a successful load.
    const std::string& ErrorReport() const { return m_errorReport; }

    // kOutputCanChangeTools: the definition has a TOOLCHANGE section.
    bool Supports(int capability) const override;
    // Creates (or empties) the output file (the job's write path, else its output path) and writes the
    // HEADER. False when the definition failed to load, a file is open already, the job has neither path,
    // the job is not sound (see mcToolpathOutputInfo::Fault) or the file cannot be created.
    bool Begin(const mcToolpathOutputInfo& info, const mcToolpath* toolpath) override;
    // Takes the next toolpath's job information and writes TOOLCHANGE when the tool number changes; false
    // when it changes and the definition cannot change tools, or when the job is not sound.
    bool ToolChange(const mcToolpathOutputInfo& info) override;
    // False for a kind that names no move, and for a move that no machine should be sent to (see
    // mcToolpathOutputInfo::AllowsMove): RefusedMove then tells, and every later move is refused too.
    // A move that repeats the previous position as printed writes nothing.
    bool Move(const mcOutputMove& move, bool force) override;
    bool RefusedMove() const { return m_refusedMove; }
    // How many moves pass between two questions of the cancel check.
    static constexpr std::uint32_t kMovesBetweenChecks = 1024;
    // Asked every kMovesBetweenChecks moves; once it answers true, Move refuses every move and Cancelled
    // tells.
    void SetCancelCheck(std::function<bool()> cancelled) { m_cancelCheck = std::move(cancelled); }
    bool Cancelled() const { return m_cancelled; }
    // Writes the FOOTER and closes the file; false when any write to the file failed. After a refused
    // or cancelled move the file is closed without its footer, so that what was written is no program
    // that ends as if complete, and the answer is false.
    bool End() override;

private:
    bool Load(const std::filesystem::path& definition);
    bool ReadDirective(utTokenReader& reader);
    bool ReadVar(utTokenReader& reader);
    bool ReadSection(utTokenReader& reader);
    bool ReadSectionLine(utTokenReader& reader, mcPostSection& section);
    bool Fail(const utTokenReader& reader, std::string_view name, std::string_view message);

    bool HasSection(Section section) const;
    void WriteSection(Section section);
    void Flush();
    bool CloseFile();
    void LoadVariables();
    double DefinitionLength(double length) const;
    double DefinitionRate(double rate) const;
    bool IsRepeat();
    void WriteRapid();
    void WriteFeed();
    void WritePlunge();
    void WriteRetract();

    mcPostErrorReporter m_report;
    bool m_loadFailed = false;
    bool m_refusedMove = false;
    std::string m_errorReport;
    std::string m_postName = "No Description!";
    std::string m_fileExtension = "No Extension!";
    std::int32_t m_lineNumberStart = 10;
    std::int32_t m_lineNumberIncrement = 1;
    std::int32_t m_lineNumberMaximum = 999999;
    std::string m_lineEnding = "\r\n";
    bool m_unitsRead = false;
    bool m_postNameRead = false;
    bool m_fileExtensionRead = false;
    std::size_t m_sectionItems = 0;
    std::array<std::unique_ptr<mcPostSection>, kSectionCount> m_sections;

    mcPostNumberVariable m_spindleSpeed{"SPINDLE_SPEED", "[S|A||1.0]"};
    mcPostNumberVariable m_plungeRate{"PLUNGE_RATE", "[FP|A||1.0]"};
    mcPostNumberVariable m_feedRate{"FEED_RATE", "[F|A||1.0]"};
    mcPostNumberVariable m_cutRate{"CUT_RATE", "[FC|A||1.0]"};
    mcPostNumberVariable m_lineNumber{"LINE_NUMBER", "[N|A||1.0]"};
    mcPostNumberVariable m_x{"X_POSITION", "[X|A||1.3]"};
    mcPostNumberVariable m_y{"Y_POSITION", "[Y|A||1.3]"};
    mcPostNumberVariable m_z{"Z_POSITION", "[Z|A||1.3]"};
    mcPostNumberVariable m_xHome{"X_HOME_POSITION", "[XH|A||1.3]"};
    mcPostNumberVariable m_yHome{"Y_HOME_POSITION", "[YH|A||1.3]"};
    mcPostNumberVariable m_zHome{"Z_HOME_POSITION", "[ZH|A||1.3]"};
    mcPostNumberVariable m_safeZ{"SAFE_Z_HEIGHT", "[SAFEZ|A||1.3]"};
    mcPostNumberVariable m_xMin{"X_MIN", "[XMIN|A||1.3]"};
    mcPostNumberVariable m_yMin{"Y_MIN", "[YMIN|A||1.3]"};
    mcPostNumberVariable m_zMin{"Z_MIN", "[ZMIN|A||1.3]"};
    mcPostNumberVariable m_xMax{"X_MAX", "[XMAX|A||1.3]"};
    mcPostNumberVariable m_yMax{"Y_MAX", "[YMAX|A||1.3]"};
    mcPostNumberVariable m_zMax{"Z_MAX", "[ZMAX|A||1.3]"};
    mcPostNumberVariable m_xLength{"X_LENGTH", "[XLENGTH|A||1.3]"};
    mcPostNumberVariable m_yLength{"Y_LENGTH", "[YLENGTH|A||1.3]"};
    mcPostNumberVariable m_zLength{"Z_LENGTH", "[ZLENGTH|A||1.3]"};
    mcPostNumberVariable m_toolNumber{"TOOL_NUMBER", "[T|A||1.0]"};
    mcPostNumberVariable m_previousToolNumber{"PREVIOUS_TOOL_NUMBER", "[TP|A||1.0]"};
    mcPostTextVariable m_toolName{"TOOL_NAME", "TOOLNAME"};
    mcPostTextVariable m_toolpathName{"TOOLPATH_NAME", "TOOLPATH_NAME"};
    mcPostTextVariable m_pathName{"TOOLPATH_PATHNAME", "PATHNAME"};
    mcPostTextVariable m_fileName{"TOOLPATH_FILENAME", "TP_FILENAME"};
    mcPostTextVariable m_directory{"TOOLPATH_DIR", "TP_DIR"};
    mcPostTextVariable m_extension{"TOOLPATH_EXTENSION", "TP_EXT"};
    mcPostVariableList m_variables;

    std::ofstream m_file;
    mcMoveCheck m_moveCheck;
    std::function<bool()> m_cancelCheck;
    bool m_cancelled = false;
    std::uint32_t m_movesSinceCheck = 0;
    std::string m_pending; // written bytes not yet handed to the file
    mcMoveKind m_currentKind = mcMoveKind::None;
    mcMoveKind m_previousKind = mcMoveKind::None;
    std::string m_lastX;
    std::string m_lastY;
    std::string m_lastZ;
    std::int32_t m_moveCount = 0;
};
