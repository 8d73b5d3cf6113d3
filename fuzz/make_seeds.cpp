// Writes the fuzzer's starting corpus: small JPEG files of every kind the loader has to cope
// with, made by libjpeg-turbo's own compressor, so that no binary files live in the repository.
//   make_seeds <folder>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

enum class Colours { YCbCr, Rgb, Grey, Cmyk, Ycck };

struct Seed
{
    const char* name;
    int width;
    int height;
    Colours colours = Colours::YCbCr;
    bool progressive = false;
    int restartRows = 0; // a restart marker after this many MCU rows
    bool subsampled = true;
    bool adobeMarker = true;
    int quality = 75;
};

[[noreturn]] void encoderFailed(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "make_seeds: %s\n", text);
    std::exit(1);
}

// Colours that change across the picture, so every block has something to code.
unsigned char sample(int x, int y, int channel)
{
    return static_cast<unsigned char>((x * (3 + channel) + y * (5 - channel) + channel * 60) &
                                      0xff);
}

std::vector<unsigned char> encode(const Seed& seed)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = encoderFailed;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    const bool grey = seed.colours == Colours::Grey;
    const bool cmyk = seed.colours == Colours::Cmyk || seed.colours == Colours::Ycck;
    cinfo.image_width = JDIMENSION(seed.width);
    cinfo.image_height = JDIMENSION(seed.height);
    cinfo.input_components = grey ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (seed.colours == Colours::Rgb)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (seed.colours == Colours::Ycck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (cmyk)
        cinfo.write_Adobe_marker = seed.adobeMarker;
    jpeg_set_quality(&cinfo, seed.quality, TRUE);
    if (!seed.subsampled) {
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.restart_in_rows = seed.restartRows;
    if (seed.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);

    std::vector<unsigned char> row(std::size_t(seed.width) * std::size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < seed.width; ++x)
            for (int c = 0; c < cinfo.input_components; ++c)
                row[std::size_t(x * cinfo.input_components + c)] = sample(x, y, c);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> result(buffer, buffer + size);
    std::free(buffer);
    return result;
}

bool write(const std::string& path, const std::vector<unsigned char>& bytes, std::size_t count)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, count, file) == count;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    // Small pictures keep each run fast; odd sizes leave partial MCUs at the edges.
    const Seed seeds[] = {
        {"baseline", 33, 17},
        {"baseline-444", 16, 16, Colours::YCbCr, false, 0, false},
        {"progressive", 40, 24, Colours::YCbCr, true},
        {"rgb", 19, 9, Colours::Rgb},
        {"greyscale", 24, 31, Colours::Grey},
        {"greyscale-progressive", 9, 9, Colours::Grey, true},
        {"cmyk", 20, 12, Colours::Cmyk},
        {"cmyk-no-adobe", 12, 12, Colours::Cmyk, false, 0, true, false},
        {"ycck-progressive", 17, 15, Colours::Ycck, true},
        {"restart", 48, 40, Colours::YCbCr, false, 1},
        {"restart-progressive", 48, 40, Colours::YCbCr, true, 1},
        {"one-pixel", 1, 1},
        {"quality-100", 16, 8, Colours::YCbCr, false, 0, true, true, 100},
    };

    int files = 0;
    for (const Seed& seed : seeds) {
        const std::vector<unsigned char> jpeg = encode(seed);
        if (!write(folder + "/" + seed.name + ".jpg", jpeg, jpeg.size())) {
            std::perror(folder.c_str());
            return 1;
        }
        ++files;
        // Cut short: in the headers, right after them and inside the scan data.
        for (const std::size_t cut : {jpeg.size() / 8, jpeg.size() / 3, jpeg.size() * 2 / 3}) {
            const std::string name =
                folder + "/" + seed.name + "-cut-" + std::to_string(cut) + ".jpg";
            if (!write(name, jpeg, cut)) {
                std::perror(name.c_str());
                return 1;
            }
            ++files;
        }
    }
    std::printf("%d seeds in %s\n", files, folder.c_str());
    return 0;
}
