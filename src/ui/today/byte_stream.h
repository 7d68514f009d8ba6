#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// A plain binary form for the search index's cache file: numbers as this
// machine holds them, byte strings and arrays after their length. The file
// is read back only by the program that wrote it (its header names the
// format's version), so nothing is converted.
class ByteWriter
{
public:
    template<typename T>
    void put(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        bytes_.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    void putBytes(QByteArrayView bytes)
    {
        put(std::uint64_t(bytes.size()));
        bytes_.append(bytes.data(), bytes.size());
    }
    template<typename T>
    void putArray(const std::vector<T> &values)
    {
        static_assert(std::is_arithmetic_v<T>);
        put(std::uint64_t(values.size()));
        bytes_.append(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
    }
    void putRaw(const void *data, qsizetype size) { bytes_.append(static_cast<const char *>(data), size); }
    // Pads with zeros to a multiple of `n` bytes from the start.
    void align(qsizetype n) { bytes_.append((n - bytes_.size() % n) % n, '\0'); }
    void reserve(qsizetype size) { bytes_.reserve(size); }
    QByteArray &bytes() { return bytes_; }

private:
    QByteArray bytes_;
};

// Reads what ByteWriter wrote. Reading past the end, or a length longer than
// what is left, sets failed() and gives zeros and empty values from then on:
// a truncated or garbled file is never read outside its bytes.
class ByteReader
{
public:
    explicit ByteReader(QByteArrayView bytes)
        : start_(bytes.data()), data_(bytes.data()), left_(std::size_t(bytes.size()))
    {
    }

    template<typename T>
    T get()
    {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        T value{};
        if (take(sizeof value))
            std::memcpy(&value, data_ - sizeof value, sizeof value);
        return value;
    }
    QByteArrayView getBytes()
    {
        const auto size = get<std::uint64_t>();
        if (size > left_ || !take(std::size_t(size)))
            return {};
        return QByteArrayView(data_ - size, qsizetype(size));
    }
    template<typename T>
    std::vector<T> getArray()
    {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
        const auto count = get<std::uint64_t>();
        if (count > left_ / sizeof(T) || !take(std::size_t(count) * sizeof(T)))
            return {};
        std::vector<T> values(static_cast<std::size_t>(count));
        std::memcpy(values.data(), data_ - count * sizeof(T), std::size_t(count) * sizeof(T));
        return values;
    }
    // `count` items of T in place, or null (and failed()) past the end.
    template<typename T>
    const T *getRaw(std::size_t count)
    {
        if (count > left_ / sizeof(T) || !take(count * sizeof(T)))
            return nullptr;
        return reinterpret_cast<const T *>(data_ - count * sizeof(T));
    }
    // Skips what ByteWriter::align() wrote.
    void align(std::size_t n) { take((n - std::size_t(data_ - start_) % n) % n); }
    std::size_t position() const { return std::size_t(data_ - start_); }
    // Marks the bytes as not what was expected.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    bool atEnd() const { return left_ == 0; }

private:
    bool take(std::size_t size)
    {
        if (failed_ || size > left_) {
            failed_ = true;
            return false;
        }
        data_ += size;
        left_ -= size;
        return true;
    }

    const char *start_;
    const char *data_;
    std::size_t left_;
    bool failed_ = false;
};
