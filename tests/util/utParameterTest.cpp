#include "util/RegisterUtilClasses.hpp"
#include "util/utArchive.hpp"
#include "util/utParameter.hpp"
#include "util/utParameterList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class ParameterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterUtilClasses(); }
};

Bytes Store(utPersistent& object)
{
    utArchive out;
    object.Serialize(out);
    return out.StoredBytes();
}

void AppendInt(Bytes& bytes, std::int32_t value)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + 4);
}

Bytes TextBytes(const std::string& text)
{
    Bytes bytes(text.size() + 1);
    bytes[0] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

TEST_F(ParameterTest, EachKindStoresItsOwnValue)
{
    struct Case {
        utParameter parameter;
        std::size_t valueBytes;
    };
    std::vector<Case> cases(5);
    cases[0].parameter.SetDouble(-2.5);
    cases[0].valueBytes = 8;
    cases[1].parameter.SetInteger(-70000);
    cases[1].valueBytes = 4;
    cases[2].parameter.SetFlag(true);
    cases[2].valueBytes = 1;
    cases[3].parameter.SetText("Lumora carving");
    cases[3].valueBytes = 15;
    cases[4].valueBytes = 0;   // a new parameter has no value
    for (Case& c : cases) {
        c.parameter.SetName("Stepover");
        const Bytes bytes = Store(c.parameter);
        // version, name, kind, value
        ASSERT_EQ(bytes.size(), 4 + 9 + 4 + c.valueBytes);
        Bytes head;
        AppendInt(head, 1);
        const Bytes name = TextBytes("Stepover");
        head.insert(head.end(), name.begin(), name.end());
        AppendInt(head, static_cast<std::int32_t>(c.parameter.Kind()));
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

        utParameter read;
        utArchive in(bytes);
        read.Serialize(in);
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(read.Name(), "Stepover");
        EXPECT_EQ(read.Kind(), c.parameter.Kind());
        EXPECT_EQ(read.Double(), c.parameter.Double());
        EXPECT_EQ(read.Integer(), c.parameter.Integer());
        EXPECT_EQ(read.Flag(), c.parameter.Flag());
        EXPECT_EQ(read.Text(), c.parameter.Text());
    }
    EXPECT_EQ(Store(cases[2].parameter).back(), 1);
}

TEST_F(ParameterTest, UnknownKindsCarryNoValueAndNewerVersionsAreRefused)
{
    Bytes unknown;
    AppendInt(unknown, 0);
    const Bytes name = TextBytes("x");
    unknown.insert(unknown.end(), name.begin(), name.end());
    AppendInt(unknown, 9);
    utParameter read;
    utArchive in(unknown);
    read.Serialize(in);
    EXPECT_EQ(static_cast<std::int32_t>(read.Kind()), 9);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(Store(read).size(), unknown.size());

    Bytes newer;
    AppendInt(newer, 2);
    try {
        utArchive newerIn(newer);
        read.Serialize(newerIn);
        ADD_FAILURE();
    } catch (const utArchiveError& error) {
        EXPECT_STREQ(error.what(), "utParameter::Serialize - wrong version");
    }
    try {
        utArchive newerIn(newer);
        utParameterList list;
        list.Serialize(newerIn);
        ADD_FAILURE();
    } catch (const utArchiveError& error) {
        EXPECT_STREQ(error.what(), "utParameterList::Serialize - wrong version");
    }
}

TEST_F(ParameterTest, ListStoresTaggedParametersInOrder)
{
    utParameterList list;
    const char* names[] = {"a", "bb", "ccc"};
    for (int i = 0; i < 3; ++i) {
        auto parameter = std::make_unique<utParameter>(names[i]);
        parameter->SetInteger(i * 10);
        list.Add(std::move(parameter));
    }
    list.Add(nullptr);
    ASSERT_EQ(list.Count(), 3u);

    const Bytes bytes = Store(list);
    Bytes head;
    AppendInt(head, 1);
    AppendInt(head, 3);
    const Bytes tag = {0xFF, 0xFF, 0x01, 0x00, 11, 0x00};
    head.insert(head.end(), tag.begin(), tag.end());
    const std::string className = "utParameter";
    head.insert(head.end(), className.begin(), className.end());
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // Class 1, object 2: the second and third parameters refer to class 1 by the short form.
    // version, name with its length byte, kind, value
    const auto parameterBytes = [](const char* name) { return 4 + 1 + std::strlen(name) + 4 + 4; };
    const std::size_t second = head.size() + parameterBytes(names[0]);
    EXPECT_EQ(bytes[second], 0x01);
    EXPECT_EQ(bytes[second + 1], 0x80);
    const std::size_t third = second + 2 + parameterBytes(names[1]);
    EXPECT_EQ(bytes[third], 0x01);
    EXPECT_EQ(bytes[third + 1], 0x80);

    utParameterList read;
    utArchive in(bytes);
    read.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(read.Count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.At(i).Name(), names[i]);
        EXPECT_EQ(read.At(i).Integer(), static_cast<std::int32_t>(i) * 10);
    }
}

TEST_F(ParameterTest, ListCountsBeyondTheDataAreRefused)
{
    Bytes bytes;
    AppendInt(bytes, 1);
    AppendInt(bytes, 5000);
    bytes.insert(bytes.end(), {0, 0});
    utArchive in(bytes);
    utParameterList list;
    EXPECT_THROW(list.Serialize(in), utArchiveError);
}

} // namespace
