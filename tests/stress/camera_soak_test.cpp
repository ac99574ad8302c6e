// Eight threads calling every source, stream and activator method on one shared camera in
// random order, with re-activation after the source's Shutdown (ShutdownObject and
// DetachObject refusing throughout), the release of
// references taken on the way, and a watchdog that ends the test when no call finishes for
// half a minute. Every answer must be one the camera may give in some state it can be in.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "com/module_lifetime.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "server/camera_source_clsid.h"
#include "server/library_exports.h"
#include "tests/stress/soak_callback.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

#if defined(__SANITIZE_THREAD__)
// Two streams may draw their placeholders at once. The portable drawing asks fontconfig,
// which publishes its shared name tables with atomics of its own; the library is not
// instrumented, so ThreadSanitizer sees the publication as a race.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n";
}
#endif

namespace velmora::kest::camera {
namespace {

constexpr unsigned kThreads = 8;
// The optimised portable build proves the long soak. ThreadSanitizer makes every drawing and
// conversion some eight times as slow; AddressSanitizer's run is a short one beside it.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kCallBudget = 6000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr unsigned kCallBudget = 2000;
#else
constexpr unsigned kCallBudget = 16000;
#endif
// Safety stops, not verdicts: the budget ends the soak long before.
constexpr auto kTimeLimit = std::chrono::minutes(4);
constexpr auto kNoProgressLimit = std::chrono::seconds(30);
// At most this many threads wait in a blocking GetEvent, so the others keep the camera
// moving and waking them.
constexpr unsigned kBlockingReaders = 2;
constexpr unsigned kStashSize = 2;

enum class Call {
    Start,
    Stop,
    Shutdown,
    SetStreamState,
    RequestSample,
    GetEvent,
    BeginGetEvent,
    ActivateObject,
    DetachObject,
    ShutdownObject,
    Release,
    ShutDownOrphan,  // a source the activator replaced, shut down again
    kCount
};

constexpr const char* kCallNames[] = {"Start (with CreatePresentationDescriptor)",
                                      "Stop",
                                      "Shutdown",
                                      "SetStreamState",
                                      "RequestSample",
                                      "GetEvent",
                                      "BeginGetEvent",
                                      "ActivateObject",
                                      "DetachObject",
                                      "ShutdownObject",
                                      "Release",
                                      "Shutdown of a replaced source"};
static_assert(std::size(kCallNames) == static_cast<std::size_t>(Call::kCount));

// The manual clock's start and the 60 fps frame time, in nanoseconds.
constexpr std::uint64_t kClockStart = 1'000'000'000'000;
constexpr std::uint64_t kFrameNanoseconds = 16'666'700;

// Relative frequencies. A sample request costs a frame conversion and a start from stopped
// a placeholder drawing; the other calls cost little.
constexpr unsigned kWeights[] = {4, 4, 1, 4, 4, 10, 6, 3, 1, 1, 8, 2};
static_assert(std::size(kWeights) == static_cast<std::size_t>(Call::kCount));

bool IsOneOf(HRESULT hr, std::initializer_list<HRESULT> allowed) {
    for (HRESULT a : allowed) {
        if (hr == a)
            return true;
    }
    return false;
}

// What all threads share: the activator, the source it handed out last with its stream,
// and the sources let go of without a shutdown. Every source made is in one of these until
// someone shuts it down, so none is left with a reader waiting on it.
struct SharedCamera {
    ComPtr<IMFActivate> activator;
    std::mutex mutex;
    ComPtr<IMFMediaSource> source;
    ComPtr<IMFMediaStream> stream;
    std::vector<ComPtr<IMFMediaSource>> orphans;

    std::pair<ComPtr<IMFMediaSource>, ComPtr<IMFMediaStream>> Current() {
        std::lock_guard lock(mutex);
        return {source, stream};
    }

    // Under `mutex`: the current source is let go of; it is shut down later by someone.
    void OrphanCurrent() {
        if (source)
            orphans.push_back(std::move(source));
        source = nullptr;
        stream = nullptr;
    }

    // Wakes every reader: nothing is left that could still queue an event. Every source the
    // activator made passed through Activate, so none is missed.
    void ShutDownEverything() {
        std::vector<ComPtr<IMFMediaSource>> sources;
        {
            std::lock_guard lock(mutex);
            OrphanCurrent();
            sources.swap(orphans);
        }
        for (ComPtr<IMFMediaSource>& source : sources)
            source->Shutdown();
    }
};

struct Progress {
    std::atomic<unsigned> calls{0};
    std::atomic<unsigned> finished{0};
    std::atomic<unsigned> unexpected{0};
    std::atomic<unsigned> blockingReaders{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> threadsDone{0};
    std::array<std::atomic<int>, kThreads> current{};  // the call each thread is in, or -1
    // Per kind of call: how often it was made and how often it answered S_OK.
    std::array<std::atomic<unsigned>, static_cast<std::size_t>(Call::kCount)> made{};
    std::array<std::atomic<unsigned>, static_cast<std::size_t>(Call::kCount)> succeeded{};
    std::atomic<unsigned> sourcesMade{0};
};

class SoakThread {
  public:
    SoakThread(unsigned index, SharedCamera& camera, Progress& progress,
               testing::SoakCallbackCounts& callbacks)
        : index_(index),
          random_(0x5EED0000u + index),
          camera_(camera),
          progress_(progress),
          callbacks_(callbacks) {}

    void Run() {
        // A token of its own kind: a token that is the stream or the source would tie the
        // queued sample back to its queue.
        MFCreateAttributes(token_.Put(), 0);
        std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
        while (!progress_.stop.load() && progress_.calls.fetch_add(1) < kCallBudget) {
            const Call call = static_cast<Call>(pick(random_));
            progress_.current[index_].store(static_cast<int>(call));
            Make(call);
            progress_.current[index_].store(-1);
            progress_.finished.fetch_add(1);
        }
        stash_.clear();
        token_ = nullptr;
        progress_.threadsDone.fetch_add(1);
    }

  private:
    void Expect(Call call, HRESULT hr, std::initializer_list<HRESULT> allowed) {
        progress_.made[static_cast<std::size_t>(call)].fetch_add(1);
        if (hr == S_OK)
            progress_.succeeded[static_cast<std::size_t>(call)].fetch_add(1);
        if (IsOneOf(hr, allowed))
            return;
        progress_.unexpected.fetch_add(1);
        std::fprintf(stderr, "soak thread %u: %s -> %s\n", index_,
                     kCallNames[static_cast<int>(call)],
                     velmora::kest::testing::HresultText(hr).c_str());
    }

    bool Chance(unsigned percent) { return random_() % 100 < percent; }

    // Keeps a further reference for a later Release; the oldest goes when the stash is full.
    void Keep(IUnknown* object) {
        if (!object)
            return;
        ComPtr<IUnknown> reference;
        if (FAILED(object->QueryInterface(IID_IUnknown, reference.PutVoid())))
            return;
        if (stash_.size() == kStashSize)
            stash_.erase(stash_.begin());
        stash_.push_back(std::move(reference));
    }

    void Make(Call call) {
        auto [source, stream] = camera_.Current();
        switch (call) {
            case Call::Start: {
                if (!source)
                    return Activate();
                ComPtr<IMFPresentationDescriptor> descriptor;
                HRESULT hr = source->CreatePresentationDescriptor(descriptor.Put());
                Expect(call, hr, {S_OK, MF_E_SHUTDOWN});
                if (FAILED(hr))
                    return;
                PROPVARIANT position;
                PropVariantInit(&position);
                Expect(call, source->Start(descriptor.Get(), &GUID_NULL, &position),
                       {S_OK, MF_E_SHUTDOWN});
                return;
            }
            case Call::Stop:
                if (source)
                    Expect(call, source->Stop(), {S_OK, MF_E_SHUTDOWN});
                return;
            case Call::Shutdown:
                if (source)
                    Expect(call, source->Shutdown(), {S_OK, MF_E_SHUTDOWN});
                return;
            case Call::SetStreamState: {
                if (!stream)
                    return;
                ComPtr<IMFMediaStream2> stream2;
                if (FAILED(stream->QueryInterface(IID_IMFMediaStream2, stream2.PutVoid())))
                    return Expect(call, E_NOINTERFACE, {});
                const auto state = static_cast<MF_STREAM_STATE>(random_() % 4);
                Expect(call, stream2->SetStreamState(state),
                       {state <= MF_STREAM_STATE_RUNNING ? S_OK : MF_E_INVALID_STATE_TRANSITION,
                        MF_E_SHUTDOWN});
                return;
            }
            case Call::RequestSample: {
                if (!stream)
                    return;
                // A frame time on the shared manual clock, so that samples come faster than
                // real time; requests of other threads may still be waiting, or be too many.
                portable::testing::AdvanceClock(kFrameNanoseconds);
                Expect(call, stream->RequestSample(Chance(50) ? token_.Get() : nullptr),
                       {S_OK, MF_E_MEDIA_SOURCE_WRONGSTATE, MF_E_SHUTDOWN, MF_E_NOTACCEPTING});
                // One event taken for each request made, so the queue stays short.
                ComPtr<IMFMediaEvent> event;
                Expect(Call::GetEvent, stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()),
                       {S_OK, MF_E_NO_EVENTS_AVAILABLE, MF_E_SHUTDOWN, MF_E_MULTIPLE_SUBSCRIBERS});
                return;
            }
            case Call::GetEvent: {
                IMFMediaEventGenerator* generator =
                    Chance(50) ? static_cast<IMFMediaEventGenerator*>(source.Get())
                               : static_cast<IMFMediaEventGenerator*>(stream.Get());
                if (!generator)
                    return;
                ComPtr<IMFMediaEvent> event;
                if (Chance(10)) {
                    const bool mayWait = progress_.blockingReaders.fetch_add(1) < kBlockingReaders;
                    if (mayWait) {
                        Expect(call, generator->GetEvent(0, event.Put()),
                               {S_OK, MF_E_SHUTDOWN, MF_E_MULTIPLE_SUBSCRIBERS});
                    }
                    progress_.blockingReaders.fetch_sub(1);
                    if (mayWait)
                        return;
                }
                Expect(call, generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()),
                       {S_OK, MF_E_NO_EVENTS_AVAILABLE, MF_E_SHUTDOWN, MF_E_MULTIPLE_SUBSCRIBERS});
                return;
            }
            case Call::BeginGetEvent: {
                IMFMediaEventGenerator* generator =
                    Chance(50) ? static_cast<IMFMediaEventGenerator*>(source.Get())
                               : static_cast<IMFMediaEventGenerator*>(stream.Get());
                if (!generator)
                    return;
                ComPtr<IMFAsyncCallback> callback = ComPtr<IMFAsyncCallback>::Adopt(
                    new testing::SoakCallback(generator, callbacks_));
                Expect(call, generator->BeginGetEvent(callback.Get(), nullptr),
                       {S_OK, MF_E_SHUTDOWN, MF_E_MULTIPLE_SUBSCRIBERS});
                return;
            }
            case Call::ActivateObject:
                return Activate();
            // The source's owner ends it with its Shutdown; these two change nothing.
            case Call::DetachObject:
                return Expect(call, camera_.activator->DetachObject(), {E_NOTIMPL});
            case Call::ShutdownObject:
                return Expect(call, camera_.activator->ShutdownObject(), {E_NOTIMPL});
            case Call::Release:
                progress_.made[static_cast<std::size_t>(call)].fetch_add(1);
                if (!stash_.empty() && Chance(50)) {
                    stash_.erase(stash_.begin() + static_cast<long>(random_() % stash_.size()));
                    return;
                }
                switch (random_() % 3) {
                    case 0:
                        return Keep(source.Get());
                    case 1:
                        return Keep(stream.Get());
                    default:
                        return Keep(camera_.activator.Get());
                }
            case Call::ShutDownOrphan: {
                ComPtr<IMFMediaSource> orphan;
                {
                    std::lock_guard lock(camera_.mutex);
                    if (camera_.orphans.empty())
                        return;
                    orphan = std::move(camera_.orphans.back());
                    camera_.orphans.pop_back();
                }
                Expect(call, orphan->Shutdown(), {S_OK, MF_E_SHUTDOWN});
                return;
            }
            case Call::kCount:
                return;
        }
    }

    void Activate() {
        ComPtr<IMFMediaSource> made;
        Expect(Call::ActivateObject,
               camera_.activator->ActivateObject(IID_IMFMediaSource, made.PutVoid()), {S_OK});
        if (!made)
            return;
        ComPtr<IMFMediaSourceEx> sourceEx;
        ComPtr<IMFAttributes> attributes;
        ComPtr<IMFMediaStream> stream;
        if (SUCCEEDED(made->QueryInterface(IID_IMFMediaSourceEx, sourceEx.PutVoid())) &&
            SUCCEEDED(sourceEx->GetStreamAttributes(0, attributes.Put()))) {
            attributes->QueryInterface(IID_IMFMediaStream, stream.PutVoid());
        }
        std::lock_guard lock(camera_.mutex);
        if (camera_.source.Get() != made.Get()) {
            progress_.sourcesMade.fetch_add(1);
            camera_.OrphanCurrent();
            camera_.source = std::move(made);
            camera_.stream = std::move(stream);
        }
    }

    const unsigned index_;
    std::minstd_rand random_;
    SharedCamera& camera_;
    Progress& progress_;
    testing::SoakCallbackCounts& callbacks_;
    std::vector<ComPtr<IUnknown>> stash_;
    ComPtr<IMFAttributes> token_;
};

// Ends the process with a message when no call has finished for too long: a deadlock.
void Watch(Progress& progress, std::atomic<bool>& done) {
    const auto start = std::chrono::steady_clock::now();
    unsigned seen = progress.finished.load();
    auto lastChange = start;
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        if (now - start > kTimeLimit)
            progress.stop.store(true);
        const unsigned finished = progress.finished.load();
        if (finished != seen) {
            seen = finished;
            lastChange = now;
            continue;
        }
        if (now - lastChange < kNoProgressLimit)
            continue;
        std::fprintf(stderr, "soak: no call finished for %lld s after %u calls; deadlocked in:\n",
                     static_cast<long long>(kNoProgressLimit.count()), finished);
        for (unsigned i = 0; i < kThreads; ++i) {
            const int call = progress.current[i].load();
            std::fprintf(stderr, "  thread %u: %s\n", i,
                         call < 0 ? "(between calls)" : kCallNames[call]);
        }
        std::abort();
    }
}

TEST(CameraSoak, EightThreadsCallEverythingInRandomOrder) {
    testing::UsePrivateObjectNamespace();
    testing::RemoveSection(kFrameChannelName);
    ASSERT_EQ(ModuleObjectCount.load(), 0);
    portable::testing::UseManualClock(kClockStart);
    testing::SoakCallbackCounts callbacks;
    Progress progress;
    for (auto& current : progress.current)
        current.store(-1);
    {
        SharedCamera camera;
        {
            ComPtr<IClassFactory> factory;
            ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory.PutVoid()),
                      S_OK);
            ASSERT_HR(factory->CreateInstance(nullptr, IID_IMFActivate, camera.activator.PutVoid()),
                      S_OK);
        }
        std::atomic<bool> done{false};
        std::thread watchdog(Watch, std::ref(progress), std::ref(done));
        {
            std::vector<SoakThread> bodies;
            for (unsigned i = 0; i < kThreads; ++i)
                bodies.emplace_back(i, camera, progress, callbacks);
            std::vector<std::thread> threads;
            for (SoakThread& body : bodies)
                threads.emplace_back(&SoakThread::Run, &body);
            // Once the budget is spent, a reader may still wait on a source nobody will
            // queue to any more: the end shuts everything down until every thread is back.
            // The watchdog keeps watching meanwhile.
            while (progress.threadsDone.load() != kThreads) {
                if (progress.calls.load() >= kCallBudget || progress.stop.load())
                    camera.ShutDownEverything();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            for (std::thread& thread : threads)
                thread.join();
        }
        done.store(true);
        watchdog.join();
        camera.ShutDownEverything();
    }
    // A callback still on its way holds its generator until it has run.
    for (int i = 0; i < 1000 && callbacks.live.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const unsigned calls = progress.finished.load();
    std::printf(
        "camera soak: %u calls by %u threads, %u answers out of place, %u callbacks "
        "invoked (%u out of place), 0 deadlocks\n",
        calls, kThreads, progress.unexpected.load(), callbacks.invoked.load(),
        callbacks.unexpected.load());
    for (std::size_t call = 0; call < static_cast<std::size_t>(Call::kCount); ++call) {
        if (call == static_cast<std::size_t>(Call::Release)) {
            std::printf("  %-42s %6u made\n", kCallNames[call], progress.made[call].load());
            continue;
        }
        std::printf("  %-42s %6u made, %6u S_OK\n", kCallNames[call], progress.made[call].load(),
                    progress.succeeded[call].load());
    }
    std::printf("  sources taken into use: %u\n", progress.sourcesMade.load());
    // Scheduled answers still to come run, find their streams stopped or shut down, and let
    // them go.
    portable::testing::AdvanceClock(kFrameNanoseconds * 100);
    EXPECT_TRUE(portable::testing::WaitForCallbacks());
    EXPECT_EQ(progress.unexpected.load(), 0u);
    EXPECT_EQ(callbacks.unexpected.load(), 0u);
    EXPECT_EQ(callbacks.live.load(), 0u);
    EXPECT_EQ(ModuleObjectCount.load(), 0);
    // Released samples hand their buffers back on the platform's callback threads.
    EXPECT_TRUE(velmora::kest::testing::WaitUntil([] { return DllCanUnloadNow() == S_OK; }));
    portable::testing::UseSystemClock();
    testing::RemoveSection(kFrameChannelName);
}

}  // namespace
}  // namespace velmora::kest::camera
