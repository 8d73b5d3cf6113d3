#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The reference the picture loader is measured against: libjpeg-turbo used the plain way,
// without anything Licht adds around it.
namespace barejpeg {

struct Picture
{
    std::unique_ptr<unsigned char[]> pixels; // width * height * 4 bytes, B G R A
    unsigned width = 0;
    unsigned height = 0;
};

struct Bytes
{
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// Reads the whole file with open/fstat/read into a fresh, uninitialised buffer.
Bytes readFile(const std::string& path);

// Decodes a JPEG stream into a fresh BGRA buffer; throws std::runtime_error on bad data.
Picture decodeBgra(const unsigned char* data, std::size_t size);

// Read and decode: what loadPicture does, minus locking and checks.
Picture loadBgra(const std::string& path);

// Compresses interleaved RGB pixels as a baseline JPEG (4:2:0, the library's defaults).
std::vector<unsigned char> encodeRgb(const unsigned char* rgb, unsigned width, unsigned height,
                                     int quality);

} // namespace barejpeg
