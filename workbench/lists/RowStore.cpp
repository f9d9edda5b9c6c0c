#include "RowStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace orl::workbench {
namespace {

constexpr std::size_t kFirstChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Reads the varint at `at` and moves past it.
std::uint64_t ReadVarint(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

} // namespace

void RowStore::Clear() {
    std::vector<Chunk>().swap(chunks_);
    std::vector<RowRef>().swap(rows_);
    std::string().swap(row_);
}

void RowStore::AddHeader(std::uint64_t header) {
    char encoded[10];
    row_.append(encoded, WriteHeader(encoded, header));
}

// The text follows a one-byte header; a longer text's header needs more room before it.
RowStore::Cell RowStore::FinishCell(std::size_t headerAt, bool present) {
    const std::size_t textAt = headerAt + 1;
    if (!present) {
        row_.resize(textAt);
        row_[headerAt] = 1;
        return {std::string_view(), true};
    }
    const std::size_t length = row_.size() - textAt;
    std::uint64_t header = static_cast<std::uint64_t>(length) * 2;
    if (header < 0x80) {
        row_[headerAt] = static_cast<char>(header);
        return {std::string_view(row_.data() + textAt, length), false};
    }
    char encoded[10];
    const auto size = static_cast<std::size_t>(WriteHeader(encoded, header) - encoded);
    row_.insert(textAt, size - 1, '\0');
    std::memcpy(row_.data() + headerAt, encoded, size);
    return {std::string_view(row_.data() + headerAt + size, length), false};
}

RowStore::Chunk& RowStore::ChunkWithRoom(std::size_t bytes) {
    if (!chunks_.empty() && chunks_.back().capacity - chunks_.back().used >= bytes)
        return chunks_.back();
    if (chunks_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many rows for the grid");
    Chunk chunk;
    // Small results keep small chunks; the chunk size doubles up to 1 MiB.
    std::size_t doubled = kFirstChunkBytes << std::min<std::size_t>(chunks_.size(), 4);
    chunk.capacity = std::max(std::min(doubled, kChunkBytes), bytes);
    chunk.data = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    return chunks_.emplace_back(std::move(chunk));
}

char* RowStore::StartRow(std::size_t bytes) {
    Chunk& chunk = ChunkWithRoom(bytes);
    // A chunk is at most 1 MiB unless it holds one row alone, at offset 0.
    rows_.push_back(
        {static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.used)});
    char* at = chunk.data.get() + chunk.used;
    chunk.used += bytes;
    return at;
}

void RowStore::EndRow() {
    std::memcpy(StartRow(row_.size()), row_.data(), row_.size());
    row_.clear();
}

void RowStore::AppendRows(const RowStore& other) {
    for (std::size_t row = 0; row < other.rows_.size(); ++row) {
        const RowRef& ref = other.rows_[row];
        const Chunk& chunk = other.chunks_[ref.chunk];
        // A row ends where the next one of its chunk begins, or at the chunk's end.
        std::size_t end = chunk.used;
        if (row + 1 < other.rows_.size() && other.rows_[row + 1].chunk == ref.chunk)
            end = other.rows_[row + 1].offset;
        row_.assign(chunk.data.get() + ref.offset, end - ref.offset);
        EndRow();
    }
}

void RowStore::AppendRows(RowStore&& other) {
    if (other.chunks_.empty())
        return;
    if (chunks_.size() + other.chunks_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many rows for the grid");
    // The last chunk of `other` is cut to what it holds: the rest of its room would stay
    // unused, since rows are added after it in new chunks.
    Chunk& last = other.chunks_.back();
    if (last.used < last.capacity) {
        auto fitted = std::make_unique_for_overwrite<char[]>(last.used);
        std::memcpy(fitted.get(), last.data.get(), last.used);
        last.data = std::move(fitted);
        last.capacity = last.used;
    }
    const auto firstChunk = static_cast<std::uint32_t>(chunks_.size());
    for (Chunk& chunk : other.chunks_)
        chunks_.push_back(std::move(chunk));
    // Inserted at once, the references grow geometrically, not by one block at a time.
    const auto firstRow = static_cast<std::ptrdiff_t>(rows_.size());
    rows_.insert(rows_.end(), other.rows_.begin(), other.rows_.end());
    for (auto ref = rows_.begin() + firstRow; ref != rows_.end(); ++ref)
        ref->chunk += firstChunk;
    other.Clear();
}

RowStore::Cell RowStore::At(std::size_t row, std::size_t column) const {
    const RowRef& ref = rows_[row];
    const char* at = chunks_[ref.chunk].data.get() + ref.offset;
    for (;;) {
        std::uint64_t header = ReadVarint(at);
        auto length = static_cast<std::size_t>(header >> 1);
        if (column-- == 0)
            return {std::string_view(at, length), (header & 1) != 0};
        at += length;
    }
}

std::size_t RowStore::MemoryBytes() const {
    std::size_t bytes =
        chunks_.capacity() * sizeof(Chunk) + rows_.capacity() * sizeof(RowRef) + row_.capacity();
    for (const Chunk& chunk : chunks_)
        bytes += chunk.capacity;
    return bytes;
}

} // namespace orl::workbench
