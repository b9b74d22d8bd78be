#include "core/cdr/CdrStream.h"

namespace {

void copySwapped(unsigned char *dst, const unsigned char *src, std::size_t size, bool swap) {
    if (!swap) {
        std::memcpy(dst, src, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        dst[i] = src[size - 1 - i];
    }
}

}  // namespace

bool OVXCdrStream::align(std::size_t n) {
    if (n <= 1) {
        return !failed_;
    }
    const std::size_t relative = position_ - origin_;
    const std::size_t pad = (n - relative % n) % n;
    if (pad == 0) {
        return !failed_;
    }
    if (isCounting() || !counting_) {
        return skip(pad);
    }
    if (pad > remaining()) {
        failed_ = true;
        return false;
    }
    std::memset(buffer_ + position_, 0, pad);
    position_ += pad;
    return !failed_;
}

bool OVXCdrStream::skip(std::size_t length) {
    if (failed_ || length > remaining()) {
        failed_ = true;
        return false;
    }
    position_ += length;
    return true;
}

bool OVXCdrStream::writeBytes(const void *data, std::size_t length) {
    if (failed_ || length > remaining()) {
        failed_ = true;
        return false;
    }
    if (buffer_ != nullptr && length != 0) {
        std::memcpy(buffer_ + position_, data, length);
    }
    position_ += length;
    return true;
}

bool OVXCdrStream::readBytes(void *data, std::size_t length) {
    if (failed_ || length > remaining()) {
        failed_ = true;
        return false;
    }
    if (length != 0) {
        std::memcpy(data, buffer_ + position_, length);
    }
    position_ += length;
    return true;
}

bool OVXCdrStream::writeValue(const void *value, std::size_t size) {
    if (!align(alignmentOf(size)) || size > remaining()) {
        failed_ = true;
        return false;
    }
    if (buffer_ != nullptr) {
        copySwapped(buffer_ + position_, static_cast<const unsigned char *>(value), size, swap_);
    }
    position_ += size;
    return true;
}

bool OVXCdrStream::readValue(void *value, std::size_t size) {
    if (!align(alignmentOf(size)) || size > remaining()) {
        failed_ = true;
        return false;
    }
    copySwapped(static_cast<unsigned char *>(value), buffer_ + position_, size, swap_);
    position_ += size;
    return true;
}

bool OVXCdrStream::patchU32(std::size_t at, std::uint32_t v) {
    if (failed_ || at + 4 > position_) {
        failed_ = true;
        return false;
    }
    if (buffer_ != nullptr) {
        copySwapped(buffer_ + at, reinterpret_cast<const unsigned char *>(&v), 4, swap_);
    }
    return true;
}

bool OVXCdrStream::writeEncapsulation(std::uint16_t id) {
    const unsigned char header[4] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id & 0xFF),
                                     static_cast<unsigned char>(encapsulationOptions_ >> 8),
                                     static_cast<unsigned char>(encapsulationOptions_ & 0xFF)};
    if (!writeBytes(header, 4)) {
        return false;
    }
    encapsulationId_ = id;
    origin_ = position_;
    return true;
}

bool OVXCdrStream::readEncapsulation(std::uint16_t &id) {
    unsigned char header[4];
    if (!readBytes(header, 4)) {
        return false;
    }
    id = static_cast<std::uint16_t>((header[0] << 8) | header[1]);
    encapsulationId_ = id;
    encapsulationOptions_ = static_cast<std::uint16_t>((header[2] << 8) | header[3]);
    origin_ = position_;
    return true;
}
