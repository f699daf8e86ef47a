#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Reads a text file statement by statement for the post-processor definition loader. A statement is a
// line that is neither blank nor a comment (its first non-blank character is one of the comment
// characters), split into tokens: words, "quoted text" (without its quotes) and [bracketed text] (with
// its brackets).
class utTokenReader {
public:
    enum class Status : int {
        Ok = 0,
        NoFileName = 1,
        CannotOpen = 2,
        EndOfFile = 3,
        NoClosingQuote = 4,
        NoClosingBracket = 5,
        TooManyTokens = 6,
        LineTooLong = 7,
    };

    static constexpr std::size_t kMaxTokens = 98;
    // Lines are read whole; a statement longer than this is refused (a comment may be of any length).
    static constexpr std::size_t kMaxLineLength = 4095;
    // Only a regular file of at most this size is opened.
    static constexpr std::uintmax_t kLargestFile = 16u << 20;

    Status Open(const std::filesystem::path& path, std::string_view commentCharacters);
    // Reads lines until one holds a statement and splits it; EndOfFile when none is left.
    Status NextStatement();

    Status LastStatus() const { return m_status; }
    std::size_t TokenCount() const { return m_tokens.size(); }
    const std::string& Token(std::size_t index) const { return m_tokens[index]; }
    // Physical lines read so far, blank and comment lines included.
    int LineNumber() const { return m_lineNumber; }
    // The last line read, without its surrounding white space (at most kMaxLineLength characters of a
    // comment line kept).
    const std::string& LineText() const { return m_lineText; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    bool ReadLine();
    Status SplitLine();

    std::filebuf m_file;
    std::filesystem::path m_path;
    std::string m_commentCharacters;
    Status m_status = Status::Ok;
    int m_lineNumber = 0;
    std::string m_lineText;
    std::size_t m_lineLength = 0; // of the whole line, without its surrounding white space
    std::vector<std::string> m_tokens;
};
