#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class utOutputSet;

// A compound file (structured storage): named storages and streams inside one file, readable by any
// compound-file reader. A file is opened either for reading or for writing.
//
// Writing builds the file in memory and replaces the target only when Close() succeeds, so a failed
// save never destroys the previous file.
class utCompoundFile {
public:
    // A file is read whole; one that is not a regular file or is larger than this is not read.
    static constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;

    static std::unique_ptr<utCompoundFile> OpenForReading(const std::filesystem::path& path);
    // A read-only target is replaced only with replaceReadOnly. With a set, Close hands the file to it and
    // the target is replaced when the set is committed.
    static std::unique_ptr<utCompoundFile> CreateForWriting(const std::filesystem::path& path,
                                                            bool replaceReadOnly = false,
                                                            utOutputSet* together = nullptr);
    ~utCompoundFile();

    utCompoundFile(const utCompoundFile&) = delete;
    utCompoundFile& operator=(const utCompoundFile&) = delete;

    // Makes the named storage inside the current one current: an existing one when reading, a new one
    // when writing.
    bool EnterStorage(std::string_view name);
    // Returns to the enclosing storage; false when only the root is open.
    bool LeaveStorage();

    // Whether the current storage holds a stream or storage of the name.
    bool Holds(std::string_view name) const;
    // The whole content of a stream of the current storage; none when it is missing or unreadable.
    std::optional<std::vector<std::uint8_t>> ReadStream(std::string_view name);
    // Writes a new stream into the current storage.
    bool WriteStream(std::string_view name, std::span<const std::uint8_t> bytes);

    // Reading: releases the file. Writing: finishes the file and replaces the target with it; false
    // when anything failed, in which case the target is left as it was.
    bool Close();

private:
    struct State;
    explicit utCompoundFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
