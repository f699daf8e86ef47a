#include "util/utTokenReader.hpp"
#include "TestFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Status = utTokenReader::Status;

std::vector<std::string> Tokens(const utTokenReader& reader)
{
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < reader.TokenCount(); ++i)
        tokens.push_back(reader.Token(i));
    return tokens;
}

TEST(TokenReader, OpenReportsMissingNameAndUnreadableFile)
{
    TestFolder folder;
    utTokenReader reader;
    EXPECT_EQ(reader.Open({}, "#"), Status::NoFileName);
    EXPECT_EQ(reader.Open(folder.Path("missing.pp"), "#"), Status::CannotOpen);
    EXPECT_EQ(reader.NextStatement(), Status::EndOfFile);
    EXPECT_EQ(reader.Open(folder.Write("empty.pp", ""), "#"), Status::Ok);
    EXPECT_EQ(reader.NextStatement(), Status::EndOfFile);
    EXPECT_EQ(reader.LineNumber(), 0);
}

TEST(TokenReader, SkipsBlankAndCommentLinesButCountsThem)
{
    TestFolder folder;
    utTokenReader reader;
    ASSERT_EQ(reader.Open(folder.Write("a.pp", "| one\n\n   + two\r\n\t# three\nfirst # not a comment\n  \nsecond\n"), "|+#"),
              Status::Ok);

    ASSERT_EQ(reader.NextStatement(), Status::Ok);
    EXPECT_EQ(reader.LineNumber(), 5);
    EXPECT_EQ(reader.LineText(), "first # not a comment");
    EXPECT_EQ(Tokens(reader), (std::vector<std::string>{"first", "#", "not", "a", "comment"}));

    ASSERT_EQ(reader.NextStatement(), Status::Ok);
    EXPECT_EQ(reader.LineNumber(), 7);
    EXPECT_EQ(Tokens(reader), std::vector<std::string>{"second"});

    EXPECT_EQ(reader.NextStatement(), Status::EndOfFile);
    EXPECT_EQ(reader.LineNumber(), 7);
}

TEST(TokenReader, SplitsQuotedBracketedAndPlainTokens)
{
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {R"(POST_NAME = "Two words")", {"POST_NAME", "=", "Two words"}},
        {R"("a""b"c)", {"a", "b", "c"}},
        {R"("")", {""}},
        {"VAR X = [X|A| X|1.3]", {"VAR", "X", "=", "[X|A| X|1.3]"}},
        // The character after a closing bracket is a separator, whatever it is.
        {"[a]bc d", {"[a]", "c", "d"}},
        {"[a]", {"[a]"}},
        {"[a] [b]", {"[a]", "[b]"}},
        // Quotes inside a plain token keep their blanks in it.
        {R"(word"with a"quote next)", {R"(word"with a"quote)", "next"}},
        {"tab\tseparated  words", {"tab", "separated", "words"}},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        utTokenReader reader;
        ASSERT_EQ(reader.Open(folder.Write("t.pp", c.line), "#"), Status::Ok);
        ASSERT_EQ(reader.NextStatement(), Status::Ok) << c.line;
        EXPECT_EQ(Tokens(reader), c.tokens) << c.line;
    }
}

TEST(TokenReader, ReportsUnclosedQuotesAndBrackets)
{
    TestFolder folder;
    utTokenReader reader;
    ASSERT_EQ(reader.Open(folder.Write("t.pp", "ok\n\"open\n[open\n"), "#"), Status::Ok);
    EXPECT_EQ(reader.NextStatement(), Status::Ok);
    EXPECT_EQ(reader.NextStatement(), Status::NoClosingQuote);
    EXPECT_EQ(reader.LineNumber(), 2);
    EXPECT_EQ(reader.NextStatement(), Status::NoClosingBracket);
    EXPECT_EQ(reader.LastStatus(), Status::NoClosingBracket);
    EXPECT_EQ(reader.LineNumber(), 3);
}

TEST(TokenReader, ReadsNinetyEightTokensAndRefusesTheNinetyNinth)
{
    std::string line98;
    for (int i = 0; i < 98; ++i)
        line98 += "t ";
    TestFolder folder;
    utTokenReader reader;
    ASSERT_EQ(reader.Open(folder.Write("t.pp", line98 + "\n" + line98 + "t\n"), "#"), Status::Ok);
    ASSERT_EQ(reader.NextStatement(), Status::Ok);
    EXPECT_EQ(reader.TokenCount(), 98u);
    EXPECT_EQ(reader.NextStatement(), Status::TooManyTokens);
}

TEST(TokenReader, ReadsLongLinesWholeAndRefusesLongStatements)
{
    const std::size_t longest = utTokenReader::kMaxLineLength;
    TestFolder folder;
    // However long a comment is, no part of it becomes a statement.
    for (const std::size_t length : {longest - 1, longest, longest + 1, 3 * longest + 7}) {
        const std::string comment = "# " + std::string(length - 2 - 9, 'x') + "\"G0 Z-50\"";
        ASSERT_EQ(comment.size(), length);
        utTokenReader reader;
        ASSERT_EQ(reader.Open(folder.Write("t.pp", comment + "\nnext\n"), "#"), Status::Ok);
        ASSERT_EQ(reader.NextStatement(), Status::Ok) << length;
        EXPECT_EQ(Tokens(reader), std::vector<std::string>{"next"}) << length;
        EXPECT_EQ(reader.LineNumber(), 2) << length;
        EXPECT_EQ(reader.NextStatement(), Status::EndOfFile);
    }

    utTokenReader reader;
    ASSERT_EQ(reader.Open(folder.Write("t.pp", std::string(longest, 'w') + "\n" + std::string(longest + 1, 'w') + "\nnext\n"),
                          "#"),
              Status::Ok);
    ASSERT_EQ(reader.NextStatement(), Status::Ok);
    EXPECT_EQ(reader.Token(0).size(), longest);
    EXPECT_EQ(reader.NextStatement(), Status::LineTooLong);
    EXPECT_EQ(reader.LineNumber(), 2);
    EXPECT_EQ(reader.LineText().size(), longest);
}

} // namespace
