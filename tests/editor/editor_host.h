#pragma once

// The host kit's objects as the editor tests use them: a plug frame that
// records resize requests (and may answer them with onSize at once), the
// recording component handler and its menus; and the editor size a controller
// saves with the project. They live on the test's stack; reference counts only
// count. Free of gtest: tools that include X11's headers use it too.

#include <optional>
#include <utility>

#include "base/source/fstreamer.h"
#include "host/component_handler.h"
#include "host/plug_frame.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

namespace tidewell::testing {

// A frame that records resize requests and says yes; tests make it apply them
// with onSize (answerWithOnSize) or answer otherwise (result).
class HostPlugFrame final : public host::PlugFrame {
public:
    HostPlugFrame() {
        answerWithOnSize = false;
        result = Steinberg::kResultTrue;
    }
};

using host::HeapMenu;
using host::HostMenu;
using host::MenuRecord;
using host::StubMenu;
using HostHandler = host::ComponentHandler;

// The editor size a controller saves with the project; none when it saves
// an empty state. getState's answer goes to `answer`.
inline std::optional<std::pair<Steinberg::int32, Steinberg::int32>>
savedEditorSize(Steinberg::Vst::IEditController* edit, Steinberg::tresult& answer) {
    Steinberg::MemoryStream stream;
    answer = edit->getState(&stream);
    Steinberg::int64 pos = 0;
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, &pos);
    Steinberg::IBStreamer reader(&stream, kLittleEndian);
    Steinberg::uint8 version = 0;
    Steinberg::int32 w = 0, h = 0;
    if (!reader.readInt8u(version) || !reader.readInt32(w) || !reader.readInt32(h))
        return std::nullopt;
    return std::make_pair(w, h);
}

// Hands a controller a saved editor size, as a host reopening a project does.
inline Steinberg::tresult restoreEditorSize(Steinberg::Vst::IEditController* edit,
                                            Steinberg::int32 w, Steinberg::int32 h) {
    Steinberg::MemoryStream stream;
    Steinberg::IBStreamer writer(&stream, kLittleEndian);
    writer.writeInt8u(1);
    writer.writeInt32(w);
    writer.writeInt32(h);
    Steinberg::int64 pos = 0;
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, &pos);
    return edit->setState(&stream);
}

} // namespace tidewell::testing
