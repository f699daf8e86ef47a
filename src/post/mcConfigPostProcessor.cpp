#include "post/mcConfigPostProcessor.hpp"

#include "post/mcPostText.hpp"
#include "util/utFormat.hpp"
#include "util/utTokenReader.hpp"
#include "util/utUnits.hpp"

#include <algorithm>
#include <limits>

namespace {

// In the order of mcConfigPostProcessor::Section.
constexpr std::array<std::string_view, mcConfigPostProcessor::kSectionCount> kSectionNames = {
    "HEADER",      "FOOTER",          "TOOLCHANGE", "FIRST_RAPID_MOVE", "RAPID_MOVE",
    "PLUNGE_MOVE", "FIRST_FEED_MOVE", "FEED_MOVE",  "RETRACT_MOVE",     "FEED_RATE_CHANGE",
};

// Lengths change units through factors held in single precision.
constexpr double kMillimetresPerInchSingle = static_cast<double>(static_cast<float>(kMillimetresPerInch));
constexpr double kInchesPerMillimetreSingle = static_cast<double>(kInchesPerMillimetreF);

// Output is handed to the file in blocks of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

std::string_view ReaderMessage(utTokenReader::Status status)
{
    switch (status) {
    case utTokenReader::Status::NoClosingQuote: return "No closing quote found on line";
    case utTokenReader::Status::NoClosingBracket: return "No closing bracket found on line";
    case utTokenReader::Status::LineTooLong: return "Line is longer than 4095 characters";
    default: return "Too many tokens on line";
    }
}

// Letters and digits of any script (bytes beyond ASCII), '_', '-' and '.'.
bool IsExtensionCharacter(char c)
{
    return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
           || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Decimal digits only; "" reads as 0. False for any other character or a value beyond int32.
bool ReadCount(std::string_view text, std::int32_t& value)
{
    std::int64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
        if (result > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

// The directory of a path without its final separator: "/jobs/sign.nc" gives "/jobs", a file in the
// root gives "" ("C:" on a drive root).
std::string DirectoryText(const std::filesystem::path& path)
{
    std::string directory = Utf8Text(path.parent_path());
    while (!directory.empty() && (directory.back() == '/' || directory.back() == std::filesystem::path::preferred_separator))
        directory.pop_back();
    return directory;
}

} // namespace

mcConfigPostProcessor::mcConfigPostProcessor(const std::filesystem::path& definition, mcPostErrorReporter report)
    : m_report(std::move(report))
{
    // The registration order is fixed: it decides between variables that come to share an alias.
    for (mcPostVariable* variable : std::initializer_list<mcPostVariable*>{
             &m_spindleSpeed, &m_plungeRate, &m_feedRate, &m_cutRate, &m_lineNumber, &m_x, &m_y, &m_z,
             &m_xHome, &m_yHome, &m_zHome, &m_safeZ, &m_xMin, &m_yMin, &m_zMin, &m_xMax, &m_yMax, &m_zMax,
             &m_xLength, &m_yLength, &m_zLength, &m_toolNumber, &m_previousToolNumber, &m_toolName,
             &m_toolpathName, &m_pathName, &m_fileName, &m_directory, &m_extension})
        m_variables.Register(*variable);
    m_loadFailed = !Load(definition);
}

mcConfigPostProcessor::~mcConfigPostProcessor()
{
    if (m_file.is_open())
        CloseFile();
}

// ---- Loading ----

bool mcConfigPostProcessor::Fail(const utTokenReader& reader, std::string_view name, std::string_view message)
{
    std::string report;
    report.append(name).append("\n").append(message);
    report.append("\nOn line ").append(std::to_string(reader.LineNumber())).append(" of file\n");
    report.append(Utf8Text(reader.Path())).append("\n").append(reader.LineText());
    if (report.size() > kMaxReportLength)
        report.resize(kMaxReportLength);
    m_errorReport = report;
    if (m_report)
        m_report(m_errorReport);
    return false;
}

bool mcConfigPostProcessor::Load(const std::filesystem::path& definition)
{
    using Status = utTokenReader::Status;
    utTokenReader reader;
    if (reader.Open(definition, "|+#") != Status::Ok)
        return Fail(reader, "Configurable PP", "Failed to open file");

    Status status = reader.NextStatement();
    while (status != Status::EndOfFile) {
        if (status != Status::Ok)
            return Fail(reader, "Config File", ReaderMessage(status));
        if (EqualsIgnoringCase(reader.Token(0), "BEGIN")) {
            // A section ends at the "begin" line of the next one, which is handled without reading on.
            if (!ReadSection(reader))
                return false;
            status = reader.LastStatus();
            continue;
        }
        if (!ReadDirective(reader))
            return false;
        status = reader.NextStatement();
    }

    if (!m_unitsRead)
        return Fail(reader, "Config File", "No UNITS = directive found in file");
    if (!m_postNameRead)
        return Fail(reader, "Config File", "No POST_NAME = directive found in file");
    if (!m_fileExtensionRead)
        return Fail(reader, "Config File", "No FILE_EXTENSION = directive found in file");
    if (!HasSection(Section::FeedMove))
        return Fail(reader, "Config File", "No FEED_MOVE section found in file");
    return true;
}

bool mcConfigPostProcessor::ReadDirective(utTokenReader& reader)
{
    if (EqualsIgnoringCase(reader.Token(0), "VAR"))
        return ReadVar(reader);

    static constexpr std::string_view kDirectives[] = {
        "POST_NAME",         "FILE_EXTENSION",        "UNITS",               "LINE_ENDING",
        "LINE_NUMBER_START", "LINE_NUMBER_INCREMENT", "LINE_NUMBER_MAXIMUM",
    };
    const std::string_view* directive = std::find_if(std::begin(kDirectives), std::end(kDirectives),
                                                     [&](std::string_view name) { return EqualsIgnoringCase(reader.Token(0), name); });
    if (directive == std::end(kDirectives))
        return Fail(reader, "Config File", "Unknown statement found in file");
    const std::string_view name = *directive;
    if (reader.TokenCount() != 3)
        return Fail(reader, name, "Wrong number of tokens");
    if (reader.Token(1) != "=")
        return Fail(reader, name, "No = sign in correct position");

    const std::string& value = reader.Token(2);
    if (name == "POST_NAME") {
        m_postName = value;
        m_postNameRead = true;
    } else if (name == "FILE_EXTENSION") {
        // The extension ends the file name and the save dialog's pattern: a folder, wildcard or blank in
        // it would move the file or break the pattern.
        if (!std::all_of(value.begin(), value.end(), IsExtensionCharacter))
            return Fail(reader, name, "The extension may hold only letters, digits, '_', '-' and '.'");
        m_fileExtension = value;
        m_fileExtensionRead = true;
    } else if (name == "UNITS") {
        if (EqualsIgnoringCase(value, "MM"))
            m_metric = true;
        else if (EqualsIgnoringCase(value, "INCHES"))
            m_metric = false;
        else
            return Fail(reader, name, "Units must be either MM or INCHES");
        m_unitsRead = true;
    } else if (name == "LINE_ENDING") {
        m_lineEnding = value;
    } else {
        std::int32_t& target = name == "LINE_NUMBER_START"       ? m_lineNumberStart
                               : name == "LINE_NUMBER_INCREMENT" ? m_lineNumberIncrement
                                                                 : m_lineNumberMaximum;
        if (!ReadCount(value, target))
            return Fail(reader, name, "Invalid integer");
    }
    return true;
}

bool mcConfigPostProcessor::ReadVar(utTokenReader& reader)
{
    if (reader.TokenCount() != 4)
        return Fail(reader, "VAR", "Wrong number of tokens");
    if (reader.Token(2) != "=")
        return Fail(reader, "var", "No = sign in correct position");
    mcPostVariable* variable = m_variables.FindByName(reader.Token(1));
    if (variable == nullptr)
        return Fail(reader, "var =", "Unknown variable name specified");
    auto* number = dynamic_cast<mcPostNumberVariable*>(variable);
    if (number == nullptr)
        return Fail(reader, "var =", "Format can not be specified for this variable");
    if (const std::optional<std::string_view> refusal = number->SetFormat(reader.Token(3)))
        return Fail(reader, "var =", *refusal);
    return true;
}

bool mcConfigPostProcessor::ReadSection(utTokenReader& reader)
{
    using Status = utTokenReader::Status;
    if (reader.TokenCount() != 2)
        return Fail(reader, "BEGIN", "Wrong number of tokens");
    const auto slot = std::find_if(kSectionNames.begin(), kSectionNames.end(),
                                   [&](std::string_view name) { return EqualsIgnoringCase(reader.Token(1), name); });
    if (slot == kSectionNames.end())
        return Fail(reader, "begin", "Unknown section name for begin");
    auto& section = m_sections[static_cast<std::size_t>(slot - kSectionNames.begin())];
    section = std::make_unique<mcPostSection>(reader.Token(1));

    while (true) {
        const Status status = reader.NextStatement();
        if (status == Status::EndOfFile)
            return true;
        if (status != Status::Ok)
            return Fail(reader, "Config File", ReaderMessage(status));
        if (reader.TokenCount() == 1) {
            if (!ReadSectionLine(reader, *section))
                return false;
        } else if (EqualsIgnoringCase(reader.Token(0), "begin")) {
            return true;
        } else {
            return Fail(reader, "begin", "Expected 'begin SECTION' to terminate current section");
        }
    }
}

bool mcConfigPostProcessor::ReadSectionLine(utTokenReader& reader, mcPostSection& section)
{
    // The line ending joins the text before it is cut, so a line ending of character constants becomes
    // character items.
    const std::string text = reader.Token(0) + m_lineEnding;
    if (text.size() > kMaxSectionLineLength)
        return Fail(reader, "line", "Section line is longer than 999 characters");

    mcPostLine line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('[', pos);
        if (open != pos)
            line.Add(std::make_unique<mcPostTextItem>(text.substr(pos, open - pos))); // to the end when there is no [
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string::npos)
            return Fail(reader, "line", "No closing ] for variable instance");
        const std::string_view inside = std::string_view(text).substr(open + 1, close - open - 1);
        if (!inside.empty() && inside.front() >= '0' && inside.front() <= '9') {
            int code = 0;
            for (std::size_t i = 0; i < inside.size() && inside[i] >= '0' && inside[i] <= '9' && code <= 255; ++i)
                code = code * 10 + (inside[i] - '0');
            if (code < 1 || code > 255)
                return Fail(reader, "line", "Invalid value for character constant");
            line.Add(std::make_unique<mcPostCharItem>(static_cast<unsigned char>(code)));
        } else {
            mcPostVariable* variable = m_variables.FindByAlias(inside);
            if (variable == nullptr)
                return Fail(reader, inside, "Unknown variable name");
            line.Add(std::make_unique<mcPostVariableItem>(*variable));
        }
        pos = close + 1;
    }
    // The line ending is repeated on every line, so a short file could otherwise build millions of items;
    // a line without items still costs its place.
    m_sectionItems += std::max<std::size_t>(line.ItemCount(), 1);
    if (m_sectionItems > kMaxSectionItems)
        return Fail(reader, "line", "The sections hold more than " + std::to_string(kMaxSectionItems)
                                        + " items in all: the definition is too large");
    section.AddLine(std::move(line));
    return true;
}

// ---- Writing ----

bool mcConfigPostProcessor::Supports(int capability) const
{
    return capability == kOutputCanChangeTools && HasSection(Section::ToolChange);
}

bool mcConfigPostProcessor::HasSection(Section section) const
{
    return m_sections[static_cast<std::size_t>(section)] != nullptr;
}

void mcConfigPostProcessor::WriteSection(Section section)
{
    mcPostSection* lines = m_sections[static_cast<std::size_t>(section)].get();
    if (lines == nullptr)
        return;
    for (mcPostLine& line : lines->Lines()) {
        line.Write(m_pending);
        // Every line advances the line number, whether it shows it or not.
        double next = m_lineNumber.Value() + m_lineNumberIncrement;
        if (next > m_lineNumberMaximum)
            next = m_lineNumberStart;
        m_lineNumber.Set(next);
    }
    if (!m_file.is_open())
        m_pending.clear();
    else if (m_pending.size() >= kFlushSize)
        Flush();
}

void mcConfigPostProcessor::Flush()
{
    m_file.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
}

bool mcConfigPostProcessor::CloseFile()
{
    Flush();
    m_file.close();
    const bool written = !m_file.fail();
    m_file.clear();
    return written;
}

double mcConfigPostProcessor::DefinitionLength(double length) const
{
    if (m_metric == m_info->metric)
        return length;
    return length * (m_metric ? kMillimetresPerInchSingle : kInchesPerMillimetreSingle);
}

double mcConfigPostProcessor::DefinitionRate(double rate) const
{
    // Per rate unit (mm/sec, mm/min, m/min, inches/sec, inches/min, ft/min): two factors applied in turn,
    // giving millimetres per minute or inches per minute.
    static constexpr double kToMetric[kRateUnitCount][2] = {
        {60.0, 1.0}, {1.0, 1.0}, {1000.0, 1.0}, {25.4, 60.0}, {25.4, 1.0}, {12.0, 25.4},
    };
    static constexpr double kToInch[kRateUnitCount][2] = {
        {kInchesPerMillimetre, 60.0}, {kInchesPerMillimetre, 1.0}, {1000.0, kInchesPerMillimetre},
        {60.0, 1.0},                  {1.0, 1.0},                  {12.0, 1.0},
    };
    const int units = m_info->toolData.rateUnits;
    const std::size_t row = units >= 0 && units < kRateUnitCount ? static_cast<std::size_t>(units) : 0;
    const double* factors = m_metric ? kToMetric[row] : kToInch[row];
    return rate * factors[0] * factors[1];
}

void mcConfigPostProcessor::LoadVariables()
{
    const mcToolpathOutputInfo& info = *m_info;
    const mcToolData& tool = info.toolData;
    const mcToolpathPosData& position = info.positionData;
    const utBox3D& box = info.materialBox;

    m_spindleSpeed.Set(tool.spindleSpeed);
    m_plungeRate.Set(DefinitionRate(tool.plungeRate));
    m_feedRate.Set(DefinitionRate(tool.feedRate));
    m_cutRate.Set(DefinitionRate(tool.feedRate));
    m_lineNumber.Set(m_lineNumberStart);
    m_x.Set(DefinitionLength(position.homeX));
    m_y.Set(DefinitionLength(position.homeY));
    m_z.Set(DefinitionLength(position.homeZ));
    m_xHome.Set(DefinitionLength(position.homeX));
    m_yHome.Set(DefinitionLength(position.homeY));
    m_zHome.Set(DefinitionLength(position.homeZ));
    m_safeZ.Set(DefinitionLength(info.AbsoluteSafeZ()));
    m_xMin.Set(DefinitionLength(box.minX));
    m_yMin.Set(DefinitionLength(box.minY));
    m_zMin.Set(DefinitionLength(box.minZ));
    m_xMax.Set(DefinitionLength(box.maxX));
    m_yMax.Set(DefinitionLength(box.maxY));
    m_zMax.Set(DefinitionLength(box.maxZ));
    m_xLength.Set(DefinitionLength(box.maxX - box.minX));
    m_yLength.Set(DefinitionLength(box.maxY - box.minY));
    m_zLength.Set(DefinitionLength(box.maxZ - box.minZ));
    m_toolNumber.Set(tool.toolNumber);
    m_previousToolNumber.Set(tool.toolNumber);
    // Names stay within their line: a line break in one would start a line of machine code.
    m_toolName.Set(OneLineText(tool.name));
    m_toolpathName.Set(OneLineText(info.toolpathName));
    m_pathName.Set(OneLineText(Utf8Text(info.outputPath)));
    m_fileName.Set(OneLineText(Utf8Text(info.outputPath.stem())));
    m_directory.Set(OneLineText(DirectoryText(info.outputPath)));
    m_extension.Set(OneLineText(Utf8Text(info.outputPath.extension())));
    m_moveCount = 0;
}

bool mcConfigPostProcessor::Begin(const mcToolpathOutputInfo& info, const mcToolpath*)
{
    m_info = &info;
    const std::filesystem::path& target = info.writePath.empty() ? info.outputPath : info.writePath;
    if (m_loadFailed || m_file.is_open() || target.empty() || !m_moveCheck.Begin(info))
        return false;
    m_file.open(target, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_file.is_open())
        return false;
    m_refusedMove = false;
    m_cancelled = false;
    m_movesSinceCheck = 0;

    LoadVariables();
    m_currentKind = m_previousKind = mcMoveKind::None;
    m_lastX.clear();
    m_lastY.clear();
    m_lastZ.clear();
    WriteSection(Section::Header);
    return true;
}

bool mcConfigPostProcessor::ToolChange(const mcToolpathOutputInfo& info)
{
    const double previousTool = m_toolNumber.Value();
    m_info = &info;
    if (!m_moveCheck.ToolChange(info))
        return false;
    LoadVariables();
    m_previousToolNumber.Set(previousTool);
    m_currentKind = m_previousKind = mcMoveKind::None;
    for (mcPostVariable* variable : std::array<mcPostVariable*, 6>{&m_x, &m_y, &m_z, &m_spindleSpeed, &m_cutRate, &m_toolNumber})
        variable->MarkChanged();
    m_lastX.clear();
    m_lastY.clear();
    m_lastZ.clear();

    if (m_previousToolNumber.Value() == m_toolNumber.Value())
        return true;
    if (!HasSection(Section::ToolChange))
        return false;
    WriteSection(Section::ToolChange);
    return true;
}

bool mcConfigPostProcessor::Move(const mcOutputMove& move, bool force)
{
    if (!m_file.is_open() || m_cancelled || m_refusedMove)
        return false;
    if (m_cancelCheck && ++m_movesSinceCheck >= kMovesBetweenChecks) {
        m_movesSinceCheck = 0;
        m_cancelled = m_cancelCheck();
        if (m_cancelled)
            return false;
    }
    // Rapid and retract moves carry twice the feed rate, so FEED_RATE_CHANGE also precedes the first feed
    // move after them.
    const mcToolData& tool = m_info->toolData;
    double rate = 0.0;
    switch (move.kind) {
    case mcMoveKind::Rapid:
    case mcMoveKind::Retract: rate = DefinitionRate(2.0 * tool.feedRate); break;
    case mcMoveKind::Feed: rate = DefinitionRate(tool.feedRate); break;
    case mcMoveKind::Plunge: rate = DefinitionRate(tool.plungeRate); break;
    default: return false;
    }
    if (!m_moveCheck.Move(move)) {
        m_refusedMove = true;
        return false;
    }
    m_x.Set(DefinitionLength(move.x));
    m_y.Set(DefinitionLength(move.y));
    m_z.Set(DefinitionLength(move.z));
    if (force) {
        m_x.MarkChanged();
        m_y.MarkChanged();
        m_z.MarkChanged();
    }
    m_currentKind = move.kind;

    if (m_feedRate.Set(rate))
        WriteSection(Section::FeedRateChange);

    switch (move.kind) {
    case mcMoveKind::Rapid: WriteRapid(); break;
    case mcMoveKind::Feed: WriteFeed(); break;
    case mcMoveKind::Plunge: WritePlunge(); break;
    default: WriteRetract(); break;
    }

    ++m_moveCount;
    m_previousKind = m_currentKind;
    m_lastX = m_x.Peek();
    m_lastY = m_y.Peek();
    m_lastZ = m_z.Peek();
    return true;
}

bool mcConfigPostProcessor::IsRepeat()
{
    return m_moveCount > 0 && m_x.Peek() == m_lastX && m_y.Peek() == m_lastY && m_z.Peek() == m_lastZ;
}

void mcConfigPostProcessor::WriteRapid()
{
    if (IsRepeat())
        return;
    if (m_currentKind != m_previousKind && HasSection(Section::FirstRapidMove)) {
        WriteSection(Section::FirstRapidMove);
    } else if (HasSection(Section::RapidMove)) {
        WriteSection(Section::RapidMove);
    } else {
        m_currentKind = mcMoveKind::Feed;
        WriteFeed();
    }
}

void mcConfigPostProcessor::WriteFeed()
{
    if (IsRepeat())
        return;
    if (m_currentKind != m_previousKind && HasSection(Section::FirstFeedMove))
        WriteSection(Section::FirstFeedMove);
    else
        WriteSection(Section::FeedMove);
}

void mcConfigPostProcessor::WritePlunge()
{
    if (IsRepeat())
        return;
    if (HasSection(Section::PlungeMove)) {
        WriteSection(Section::PlungeMove);
    } else if (HasSection(Section::FirstFeedMove)) {
        WriteSection(Section::FirstFeedMove);
    } else {
        m_currentKind = mcMoveKind::Feed;
        WriteFeed();
        m_currentKind = mcMoveKind::Plunge;
    }
}

void mcConfigPostProcessor::WriteRetract()
{
    if (IsRepeat())
        return;
    if (HasSection(Section::RetractMove)) {
        WriteSection(Section::RetractMove);
    } else {
        m_currentKind = mcMoveKind::Rapid;
        WriteRapid();
        m_currentKind = mcMoveKind::Retract;
    }
}

bool mcConfigPostProcessor::End()
{
    if (!m_file.is_open())
        return true;
    const bool complete = !m_refusedMove && !m_cancelled;
    if (complete)
        WriteSection(Section::Footer);
    return CloseFile() && complete;
}
