#include "util/utArchive.hpp"

#include <QString>

#include <bit>
#include <cstring>
#include <exception>
#include <limits>

static_assert(std::endian::native == std::endian::little, "the archive encoding is written for little-endian hosts");

namespace {

constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kLongNumberTag = 0x7FFF;
constexpr std::uint16_t kClassFlag = 0x8000;
constexpr std::uint32_t kLongClassFlag = 0x80000000u;
constexpr std::uint16_t kSchema = 1;
constexpr std::uint16_t kWideTextMarker = 0xFFFE;

} // namespace

utArchiveError utWrongVersionError(std::string_view className)
{
    return utArchiveError(std::string(className) + "::Serialize - wrong version");
}

utArchive::Record::Record(utArchive& archive, std::string_view name)
    : m_archive(archive)
    , m_exceptionsBefore(std::uncaught_exceptions())
{
    m_archive.m_records.emplace_back(name);
}

utArchive::Record::~Record()
{
    // The innermost record is left first while a failure unwinds: the whole path is still there.
    if (std::uncaught_exceptions() > m_exceptionsBefore && m_archive.m_failedRecords.empty())
        m_archive.m_failedRecords = m_archive.m_records;
    m_archive.m_records.pop_back();
}

utArchive::utArchive()
    : m_storing(true)
{
}

utArchive::utArchive(std::vector<std::uint8_t> bytesToLoad)
    : m_storing(false)
    , m_bytes(std::move(bytesToLoad))
{
}

void utArchive::RequireStoring() const
{
    if (!m_storing)
        throw utArchiveError("archive: writing to an archive that loads");
}

void utArchive::RequireLoading() const
{
    if (m_storing)
        throw utArchiveError("archive: reading from an archive that stores");
}

void utArchive::RequireRemaining(std::uint64_t count, std::uint64_t bytesEach) const
{
    RequireLoading();
    const std::uint64_t remaining = Remaining();
    if (bytesEach != 0 && count > remaining / bytesEach)
        throw utArchiveError("archive: unexpected end of data");
}

std::uint32_t utArchive::ReadCount(std::uint64_t bytesEach)
{
    const std::int32_t count = ReadInt32();
    if (count < 0)
        throw utArchiveError("archive: negative count");
    RequireRemaining(static_cast<std::uint64_t>(count), bytesEach);
    return static_cast<std::uint32_t>(count);
}

void utArchive::Write(const void* data, std::size_t size)
{
    RequireStoring();
    const auto* first = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), first, first + size);
}

void utArchive::Read(void* data, std::size_t size)
{
    RequireRemaining(size, 1);
    if (size == 0) // an empty destination may have no address at all
        return;
    std::memcpy(data, m_bytes.data() + m_position, size);
    m_position += size;
}

void utArchive::WriteByte(std::uint8_t value) { Write(&value, 1); }
void utArchive::WriteBool(bool value) { WriteByte(value ? 1 : 0); }
void utArchive::WriteWord(std::uint16_t value) { Write(&value, sizeof value); }
void utArchive::WriteInt32(std::int32_t value) { Write(&value, sizeof value); }
void utArchive::WriteUInt32(std::uint32_t value) { Write(&value, sizeof value); }
void utArchive::WriteUInt64(std::uint64_t value) { Write(&value, sizeof value); }
void utArchive::WriteFloat(float value) { Write(&value, sizeof value); }
void utArchive::WriteDouble(double value) { Write(&value, sizeof value); }
void utArchive::WriteBytes(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }

template <class T>
T utArchive::ReadScalar()
{
    T value;
    Read(&value, sizeof value);
    return value;
}

std::uint8_t utArchive::ReadByte() { return ReadScalar<std::uint8_t>(); }
bool utArchive::ReadBool() { return ReadByte() != 0; }
std::uint16_t utArchive::ReadWord() { return ReadScalar<std::uint16_t>(); }
std::int32_t utArchive::ReadInt32() { return ReadScalar<std::int32_t>(); }
std::uint32_t utArchive::ReadUInt32() { return ReadScalar<std::uint32_t>(); }
std::uint64_t utArchive::ReadUInt64() { return ReadScalar<std::uint64_t>(); }
float utArchive::ReadFloat() { return ReadScalar<float>(); }
double utArchive::ReadDouble() { return ReadScalar<double>(); }
void utArchive::ReadBytes(std::span<std::uint8_t> bytes) { Read(bytes.data(), bytes.size()); }

void utArchive::WriteText(std::string_view text)
{
    const std::uint64_t length = text.size();
    if (length < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(length));
    } else {
        WriteByte(0xFF);
        if (length < 0xFFFE) {
            WriteWord(static_cast<std::uint16_t>(length));
        } else {
            WriteWord(0xFFFF);
            if (length < 0xFFFFFFFFu) {
                WriteUInt32(static_cast<std::uint32_t>(length));
            } else {
                WriteUInt32(0xFFFFFFFFu);
                WriteUInt64(length);
            }
        }
    }
    Write(text.data(), text.size());
}

// The length that follows a first byte of 0xFF (after any wide-text marker).
std::uint64_t utArchive::ReadTextLength(std::uint8_t firstByte)
{
    if (firstByte < 0xFF)
        return firstByte;
    const std::uint16_t word = ReadWord();
    if (word < 0xFFFF)
        return word;
    const std::uint32_t dword = ReadUInt32();
    if (dword < 0xFFFFFFFFu)
        return dword;
    return ReadUInt64();
}

std::string utArchive::ReadText()
{
    const std::uint8_t first = ReadByte();
    if (first == 0xFF) {
        const std::uint16_t word = ReadWord();
        if (word == kWideTextMarker) {
            const std::uint64_t units = ReadTextLength(ReadByte());
            RequireRemaining(units, 2);
            std::u16string wide(static_cast<std::size_t>(units), u'\0');
            Read(wide.data(), wide.size() * 2);
            return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())).toStdString();
        }
        // Not wide: undo the word and read the length from the 0xFF marker.
        m_position -= sizeof word;
    }
    const std::uint64_t length = ReadTextLength(first);
    RequireRemaining(length, 1);
    std::string text(static_cast<std::size_t>(length), '\0');
    Read(text.data(), text.size());
    return text;
}

void utArchive::WriteObjectNumber(std::uint32_t number, std::uint32_t flag)
{
    if (number < kLongNumberTag) {
        WriteWord(static_cast<std::uint16_t>(number | (flag ? kClassFlag : 0)));
    } else {
        WriteWord(kLongNumberTag);
        WriteUInt32(number | flag);
    }
}

void utArchive::WriteObject(utPersistent* object)
{
    RequireStoring();
    if (!object) {
        WriteWord(kNullTag);
        return;
    }
    if (const auto written = m_storedObjectNumbers.find(object); written != m_storedObjectNumbers.end()) {
        WriteObjectNumber(written->second, 0);
        return;
    }
    const std::string_view className = object->ClassName();
    if (const auto known = m_storedClassNumbers.find(className); known != m_storedClassNumbers.end()) {
        WriteObjectNumber(known->second, kLongClassFlag);
    } else {
        WriteWord(kNewClassTag);
        WriteWord(kSchema);
        WriteWord(static_cast<std::uint16_t>(className.size()));
        Write(className.data(), className.size());
        m_storedClassNumbers.emplace(className, m_nextNumber++);
    }
    m_storedObjectNumbers.emplace(object, m_nextNumber++);
    object->Serialize(*this);
}

std::unique_ptr<utPersistent> utArchive::ReadObjectTag(TypeCheck isExpected, const char* expectedName)
{
    RequireLoading();
    const std::uint16_t tag = ReadWord();
    if (tag == kNullTag)
        return nullptr;

    const utClassRegistry::Factory* factory = nullptr;
    std::uint32_t classNumber = 0;
    bool isClassReference = false;
    if (tag == kNewClassTag) {
        if (ReadWord() != kSchema)
            throw utArchiveError("archive: unsupported class schema");
        const std::uint16_t nameLength = ReadWord();
        RequireRemaining(nameLength, 1);
        std::string name(nameLength, '\0');
        Read(name.data(), name.size());
        factory = utClassRegistry::Instance().Find(name);
        if (!factory)
            throw utArchiveError("archive: unknown class " + name);
        m_loadedClasses.emplace(m_nextNumber++, factory);
    } else if (tag == kLongNumberTag) {
        const std::uint32_t number = ReadUInt32();
        isClassReference = (number & kLongClassFlag) != 0;
        classNumber = number & ~kLongClassFlag;
    } else {
        isClassReference = (tag & kClassFlag) != 0;
        classNumber = tag & ~kClassFlag;
    }

    if (!factory) {
        if (!isClassReference)
            throw utArchiveError("archive: an object is referenced more than once");
        const auto known = m_loadedClasses.find(classNumber);
        if (known == m_loadedClasses.end())
            throw utArchiveError("archive: reference to an unknown class");
        factory = known->second;
    }

    std::unique_ptr<utPersistent> object = (*factory)();
    if (!isExpected(*object))
        throw utArchiveError(std::string("archive: ") + object->ClassName() + " found where " + expectedName + " was expected");
    ++m_nextNumber;
    return object;
}
