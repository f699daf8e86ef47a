/*
 * Wraps libgsf's msole compound-document reader and writer behind utCompoundFile. Reading loads
 * the whole file into memory and keeps a stack of open storages whose top is the current one.
 * Writing builds the document in a memory output with its own storage stack, and the bytes reach
 * the target only in Close, through utFileContents. Every libgsf object is held by GObjectRef, so
 * early returns release their references. A failed flag collects errors from each write step until
 * Close decides whether the target is touched.
 */
#include "app/utCompoundFile.hpp"

#include "util/utFileContents.hpp"

#include <QString>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>
#include <string>
#include <utility>

namespace {

void InitialiseGsf()
{
    // call_once runs gsf_init a single time per process, even when several threads open files at
    // once.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Owns one GObject reference.
template <class T>
struct GObjectRef {
    T* object = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* o) : object(o) {}
    GObjectRef(GObjectRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    // Swapping hands the old reference to the moved-from object, whose destructor then releases
    // it.
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~GObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
};

} // namespace

struct utCompoundFile::State {
    bool writing = false;
    bool replaceReadOnly = false;
    utOutputSet* together = nullptr;
    std::filesystem::path path;
    bool failed = false;

    // Reading: the file's bytes (the input reads them in place) and the open storages, root first.
    std::vector<std::uint8_t> fileBytes;
    // Declared after fileBytes so it is destroyed first: the memory input was made with FALSE and
    // reads the vector's buffer without owning it.
    GObjectRef<GsfInput> input;
    std::vector<GObjectRef<GsfInfile>> readStorages;

    // Writing: the file is built in memory; the open storages, root first.
    GObjectRef<GsfOutput> memory;
    std::vector<GObjectRef<GsfOutfile>> writeStorages;

    // Closes storages from the innermost outward down to the given depth; 0 also closes the root,
    // which finishes the document. Any failed close marks the whole file failed.
    void CloseWriteStoragesFrom(std::size_t level)
    {
        while (writeStorages.size() > level) {
            if (!gsf_output_close(GSF_OUTPUT(writeStorages.back().object)))
                failed = true;
            writeStorages.pop_back();
        }
    }
};

utCompoundFile::utCompoundFile(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

utCompoundFile::~utCompoundFile()
{
    // A writer destroyed without Close closes its storages so libgsf releases them, but nothing is
    // written to the target.
    if (m_state && m_state->writing) {
        // Not closed: the target stays as it was.
        m_state->failed = true;
        m_state->CloseWriteStoragesFrom(0);
    }
}

std::unique_ptr<utCompoundFile> utCompoundFile::OpenForReading(const std::filesystem::path& path)
{
    InitialiseGsf();
    auto state = std::make_unique<State>();
    state->path = path;
    // The read is capped at kLargestFile, and an empty file is refused like an unreadable one.
    utFileContents contents = utFileContents::Read(path, kLargestFile);
    if (contents.status != utFileContents::Status::Read || contents.bytes.empty())
        return nullptr;
    state->fileBytes = std::move(contents.bytes);

    state->input = GObjectRef<GsfInput>(gsf_input_memory_new(state->fileBytes.data(),
        static_cast<gsf_off_t>(state->fileBytes.size()), FALSE));
    if (!state->input.object)
        return nullptr;
    GError* error = nullptr;
    GsfInfile* root = gsf_infile_msole_new(state->input.object, &error);
    // The error text is dropped; a null root alone decides failure.
    if (error)
        g_error_free(error);
    if (!root)
        return nullptr;
    state->readStorages.emplace_back(root);
    return std::unique_ptr<utCompoundFile>(new utCompoundFile(std::move(state)));
}

std::unique_ptr<utCompoundFile> utCompoundFile::CreateForWriting(const std::filesystem::path& path, bool replaceReadOnly,
                                                                 utOutputSet* together)
{
    InitialiseGsf();
    auto state = std::make_unique<State>();
    state->writing = true;
    state->replaceReadOnly = replaceReadOnly;
    state->together = together;
    state->path = path;
    state->memory = GObjectRef<GsfOutput>(gsf_output_memory_new());
    if (!state->memory.object)
        return nullptr;
    // The root writes into the memory output, so nothing reaches the path before Close.
    GsfOutfile* root = gsf_outfile_msole_new(state->memory.object);
    if (!root)
        return nullptr;
    state->writeStorages.emplace_back(root);
    return std::unique_ptr<utCompoundFile>(new utCompoundFile(std::move(state)));
}

bool utCompoundFile::EnterStorage(std::string_view name)
{
    const std::string childName(name);
    if (m_state->writing) {
        if (m_state->writeStorages.empty())
            return false;
        // TRUE asks for a storage, not a stream; the new storage then becomes current until
        // LeaveStorage or Close closes it.
        GsfOutput* child = gsf_outfile_new_child(m_state->writeStorages.back().object, childName.c_str(), TRUE);
        if (!child) {
            m_state->failed = true;
            return false;
        }
        m_state->writeStorages.emplace_back(GSF_OUTFILE(child));
        return true;
    }
    if (m_state->readStorages.empty())
        return false;
    GsfInput* child = gsf_infile_child_by_name(m_state->readStorages.back().object, childName.c_str());
    if (!child)
        return false;
    // A child that is not an infile, or reports a negative child count, is a stream; it is
    // released and not entered.
    if (!GSF_IS_INFILE(child) || gsf_infile_num_children(GSF_INFILE(child)) < 0) {
        g_object_unref(child);
        return false;
    }
    m_state->readStorages.emplace_back(GSF_INFILE(child));
    return true;
}

bool utCompoundFile::LeaveStorage()
{
    if (m_state->writing) {
        // The root cannot be left; it stays open until Close finishes the document.
        if (m_state->writeStorages.size() <= 1)
            return false;
        // Closes only the innermost storage, leaving its parent current.
        m_state->CloseWriteStoragesFrom(m_state->writeStorages.size() - 1);
        return true;
    }
    if (m_state->readStorages.size() <= 1)
        return false;
    // Dropping the reference is enough when reading; there is nothing to finish.
    m_state->readStorages.pop_back();
    return true;
}

bool utCompoundFile::Holds(std::string_view name) const
{
    if (m_state->writing || m_state->readStorages.empty())
        return false;
    const std::string childName(name);
    // The temporary GObjectRef releases the child it found, so the check leaves no reference
    // behind.
    return GObjectRef<GsfInput>(gsf_infile_child_by_name(m_state->readStorages.back().object, childName.c_str())).object
           != nullptr;
}

std::optional<std::vector<std::uint8_t>> utCompoundFile::ReadStream(std::string_view name)
{
    if (m_state->writing || m_state->readStorages.empty())
        return std::nullopt;
    const std::string childName(name);
    const GObjectRef<GsfInput> stream(gsf_infile_child_by_name(m_state->readStorages.back().object, childName.c_str()));
    if (!stream.object)
        return std::nullopt;
    if (GSF_IS_INFILE(stream.object) && gsf_infile_num_children(GSF_INFILE(stream.object)) >= 0)
        return std::nullopt; // a storage, not a stream
    const gsf_off_t size = gsf_input_size(stream.object);
    // A stream cannot hold more than its file: refuse a corrupt size before allocating.
    if (size < 0 || static_cast<std::uint64_t>(size) > m_state->fileBytes.size())
        return std::nullopt;
    // Example: a 4096-byte stream in a 1 MiB file passes the size check and fills a 4096-byte
    // vector; a zero-size stream gives an empty vector without calling gsf_input_read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !gsf_input_read(stream.object, static_cast<std::size_t>(size), bytes.data()))
        return std::nullopt;
    return bytes;
}

bool utCompoundFile::WriteStream(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (!m_state->writing || m_state->writeStorages.empty())
        return false;
    const std::string childName(name);
    // FALSE makes a stream; each stream is written whole and closed at once, before its storage is
    // closed.
    const GObjectRef<GsfOutput> stream(gsf_outfile_new_child(m_state->writeStorages.back().object, childName.c_str(), FALSE));
    const bool written = stream.object
        && gsf_output_write(stream.object, bytes.size(), bytes.data())
        && gsf_output_close(stream.object);
    if (!written)
        m_state->failed = true;
    return written;
}

bool utCompoundFile::Close()
{
    if (!m_state->writing) {
        // Releases the storages, then the input, then the bytes the input reads, the reverse of
        // their creation.
        m_state->readStorages.clear();
        m_state->input = {};
        m_state->fileBytes.clear();
        return true;
    }
    m_state->CloseWriteStoragesFrom(0);
    // writing is cleared so the destructor treats the file as finished.
    m_state->writing = false;
    if (m_state->failed)
        return false;

    // The memory output still holds the finished bytes after the root is closed; Write replaces
    // the target, or hands the file to together when one is set.
    const auto* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(m_state->memory.object));
    const gsf_off_t size = gsf_output_size(m_state->memory.object);
    return utFileContents::Write(m_state->path, std::span(data, static_cast<std::size_t>(size)),
                                 m_state->replaceReadOnly, m_state->together);
}
