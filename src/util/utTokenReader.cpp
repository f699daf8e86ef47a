#include "util/utTokenReader.hpp"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

utTokenReader::Status utTokenReader::Open(const std::filesystem::path& path, std::string_view commentCharacters)
{
    m_path = path;
    m_commentCharacters = commentCharacters;
    m_lineNumber = 0;
    m_lineText.clear();
    m_lineLength = 0;
    m_tokens.clear();
    if (m_file.is_open())
        m_file.close();
    std::error_code error;
    if (path.empty())
        m_status = Status::NoFileName;
    // A device or pipe could block the open or never end; no definition comes near the size limit.
    else if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kLargestFile
             || error || !m_file.open(path, std::ios::in))
        m_status = Status::CannotOpen;
    else
        m_status = Status::Ok;
    return m_status;
}

bool utTokenReader::ReadLine()
{
    if (!m_file.is_open())
        return false;
    // The whole physical line, however long: a part of it read as a line of its own could turn the end
    // of a comment into a statement. The file's size bounds it.
    std::string line;
    int c = m_file.sbumpc();
    if (c == std::filebuf::traits_type::eof())
        return false;
    for (; c != std::filebuf::traits_type::eof(); c = m_file.sbumpc()) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    ++m_lineNumber;

    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && IsBlank(line[begin]))
        ++begin;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
    m_lineLength = end - begin;
    m_lineText.assign(line, begin, std::min(m_lineLength, kMaxLineLength));
    return true;
}

utTokenReader::Status utTokenReader::NextStatement()
{
    m_tokens.clear();
    while (ReadLine()) {
        if (m_lineText.empty() || m_commentCharacters.find(m_lineText.front()) != std::string::npos)
            continue;
        m_status = m_lineLength > kMaxLineLength ? Status::LineTooLong : SplitLine();
        return m_status;
    }
    m_status = Status::EndOfFile;
    return m_status;
}

utTokenReader::Status utTokenReader::SplitLine()
{
    const std::string& line = m_lineText;
    std::size_t pos = 0;
    while (true) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            return Status::Ok;
        if (m_tokens.size() == kMaxTokens)
            return Status::TooManyTokens;

        if (line[pos] == '"') {
            const std::size_t close = line.find('"', pos + 1);
            if (close == std::string::npos)
                return Status::NoClosingQuote;
            m_tokens.emplace_back(line, pos + 1, close - pos - 1);
            pos = close + 1;
        } else if (line[pos] == '[') {
            const std::size_t close = line.find(']', pos + 1);
            if (close == std::string::npos)
                return Status::NoClosingBracket;
            m_tokens.emplace_back(line, pos, close - pos + 1);
            // The character after the bracket separates it from the next token, whatever it is.
            pos = std::min(close + 2, line.size());
        } else {
            const std::size_t start = pos;
            bool quoted = false;
            while (pos < line.size() && (quoted || !IsBlank(line[pos]))) {
                if (line[pos] == '"')
                    quoted = !quoted;
                ++pos;
            }
            m_tokens.emplace_back(line, start, pos - start);
        }
    }
}
