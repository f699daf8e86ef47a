#pragma once

#include "util/utPersistent.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Failure while reading or writing an archive: bad encoding, end of data, or a class's own
// text such as "vdSpan::Serialize - wrong version". The archive's owner catches it and abandons the read.
class utArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text a class throws for a version it cannot read: "<className>::Serialize - wrong version".
utArchiveError utWrongVersionError(std::string_view className);

// A sequential little-endian byte stream that persistent objects write themselves to or read
// themselves from. An archive either stores or loads, never both.
//
// Every length or count taken from loaded bytes is checked against what remains before anything
// is allocated, so hostile input fails with utArchiveError instead of exhausting memory.
class utArchive {
public:
    // An empty archive for storing.
    utArchive();
    // An archive loading the given bytes.
    explicit utArchive(std::vector<std::uint8_t> bytesToLoad);

    bool IsStoring() const { return m_storing; }

    void WriteByte(std::uint8_t value);
    void WriteBool(bool value);
    void WriteWord(std::uint16_t value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteBytes(std::span<const std::uint8_t> bytes);
    // 8-bit text with its length prefix.
    void WriteText(std::string_view text);
    // A tagged object reference; a new object then writes its own data. Null writes "no object".
    void WriteObject(utPersistent* object);

    std::uint8_t ReadByte();
    bool ReadBool();
    std::uint16_t ReadWord();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::uint64_t ReadUInt64();
    float ReadFloat();
    double ReadDouble();
    void ReadBytes(std::span<std::uint8_t> bytes);
    // 8-bit or 16-bit text; 16-bit text is returned as UTF-8.
    std::string ReadText();

    // Reads an object written with WriteObject: creates it by its class name, checks that it is a T,
    // and lets it read its data. Returns null for "no object". A reference back to an object read
    // before is refused, as every object has one owner.
    template <class T>
    std::unique_ptr<T> ReadObject()
    {
        std::unique_ptr<utPersistent> object = ReadObjectTag([](const utPersistent& candidate) {
            return dynamic_cast<const T*>(&candidate) != nullptr;
        }, T::kClassName);
        if (object) {
            const Record record(*this, object->ClassName());
            object->Serialize(*this);
        }
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }

    // Names a record while it is read: an object by its class name (ReadObject does that), or a part
    // of a class's data by a few words ("moves"). When a read fails, FailedRecords() tells which
    // records it was in.
    class Record {
    public:
        Record(utArchive& archive, std::string_view name);
        ~Record();
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

    private:
        utArchive& m_archive;
        int m_exceptionsBefore;
    };
    // The records being read when the first failure was thrown through them, outermost first; empty
    // when none has failed.
    const std::vector<std::string>& FailedRecords() const { return m_failedRecords; }

    // Loading: bytes not yet read. Throws unless at least count items of bytesEach bytes remain.
    std::size_t Remaining() const { return m_bytes.size() - m_position; }
    void RequireRemaining(std::uint64_t count, std::uint64_t bytesEach) const;
    // Reads an int32 item count and checks it before anything is allocated: a negative count, or
    // more items of at least bytesEach bytes than remain, throws.
    std::uint32_t ReadCount(std::uint64_t bytesEach);

    // Storing: the bytes written so far.
    const std::vector<std::uint8_t>& StoredBytes() const { return m_bytes; }

private:
    using TypeCheck = bool (*)(const utPersistent&);
    std::unique_ptr<utPersistent> ReadObjectTag(TypeCheck isExpected, const char* expectedName);
    std::uint64_t ReadTextLength(std::uint8_t firstByte);
    void WriteObjectNumber(std::uint32_t number, std::uint32_t flag);
    template <class T>
    T ReadScalar();
    void Write(const void* data, std::size_t size);
    void Read(void* data, std::size_t size);
    void RequireStoring() const;
    void RequireLoading() const;

    bool m_storing;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;

    // Classes and objects share one numbering from 1, in order of first appearance.
    std::uint32_t m_nextNumber = 1;
    std::map<std::string, std::uint32_t, std::less<>> m_storedClassNumbers;
    std::map<const utPersistent*, std::uint32_t> m_storedObjectNumbers;
    std::map<std::uint32_t, const utClassRegistry::Factory*> m_loadedClasses;
    std::vector<std::string> m_records;
    std::vector<std::string> m_failedRecords;
};
