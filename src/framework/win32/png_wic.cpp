// PNG decoding on Windows: the system's own codecs (WIC).

#include "framework/image.hpp"

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>
// clang-format on

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "platform/sys_error.hpp"

namespace korvane::framework {
namespace {

using Microsoft::WRL::ComPtr;

std::string failure(HRESULT result) {
    return fmt::format("PNG: {} ({:#010x})", SysError::of(static_cast<int>(result)).message,
                       static_cast<std::uint32_t>(result));
}

// Every object is made, used and released here, on the calling thread.
Result<Image> decode(std::span<const std::uint8_t> png) {
    if (png.size() > std::numeric_limits<DWORD>::max()) {
        return fail("PNG: zu gross");
    }
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&factory));
    if (SUCCEEDED(result)) {
        result = factory->CreateStream(&stream);
    }
    if (SUCCEEDED(result)) {
        // The stream only reads the bytes, whatever its signature says.
        result = stream->InitializeFromMemory(const_cast<BYTE*>(png.data()),
                                              static_cast<DWORD>(png.size()));
    }
    // The PNG decoder itself: another format's data is refused, not decoded by its own codec.
    if (SUCCEEDED(result)) {
        result = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder);
    }
    if (SUCCEEDED(result)) {
        result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    }
    if (SUCCEEDED(result)) {
        result = decoder->GetFrame(0, &frame);
    }
    if (SUCCEEDED(result)) {
        result = frame->GetSize(&width, &height);
    }
    if (FAILED(result)) {
        return fail(failure(result));
    }
    if (width > PNG_MAX_SIDE || height > PNG_MAX_SIDE) {
        return fail(fmt::format("PNG: {}x{} Pixel sind zu gross", width, height));
    }
    // Straight (not premultiplied) RGBA, 8 bits each, as libspng gives it on Linux.
    ComPtr<IWICFormatConverter> converter;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    result = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result)) {
        result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
    }
    if (SUCCEEDED(result)) {
        result =
            converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data());
    }
    if (FAILED(result)) {
        return fail(failure(result));
    }
    return Image::from_rgba(width, height, std::move(rgba));
}

}  // namespace

// Any thread may decode: one that is in no apartment yet joins the multithreaded one for the
// call and leaves it again; one that is in an apartment (a window's thread) stays in its own,
// where the codecs work as well.
Result<Image> Image::from_png(std::span<const std::uint8_t> png) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    auto image = decode(png);
    if (SUCCEEDED(joined)) {
        CoUninitialize();
    }
    return image;
}

}  // namespace korvane::framework
