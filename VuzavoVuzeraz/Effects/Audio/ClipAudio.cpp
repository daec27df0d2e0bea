/*
 * Plays decoded clips through an audio sink that lives on the audio thread. ClipAudio decodes a
 * path or finds it among its recent clips, and hands the samples to a SinkClip. Its start() builds
 * the sink and a ClipDevice there while the caller waits; the sink then pulls samples from the
 * device. Position and meter come from a steady clock rather than from the sink. The volume must
 * be set before start(), which reads it once.
 */
#include "VuzavoVuzeraz/Effects/Audio/ClipAudio.h"

#include "VuzavoVuzeraz/Effects/Audio/AudioThread.h"
#include "VuzavoVuzeraz/Effects/DecodedClip.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vuzavo {

namespace {

// Reads a decoded clip as mono float samples, once through.
class ClipDevice : public QIODevice {
public:
    ClipDevice(std::shared_ptr<const DecodedClip> clip, QObject* parent) : QIODevice(parent), clip_(std::move(clip)) {}

    bool isSequential() const override { return true; }
    bool atEnd() const override { return read_ >= clip_->samples.size(); }
    qint64 bytesAvailable() const override {
        // The base class adds whatever QIODevice holds in its own buffer.
        return qint64((clip_->samples.size() - std::min(read_, clip_->samples.size())) * sizeof(float)) +
               QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Capping read_ at the size keeps the unsigned subtraction from wrapping round.
        std::size_t left = clip_->samples.size() - std::min(read_, clip_->samples.size());
        // Hands out whole samples only: room for 10 bytes gives 2 floats, 8 bytes.
        std::size_t count = std::min(left, std::size_t(maxSize) / sizeof(float));
        std::memcpy(data, clip_->samples.data() + read_, count * sizeof(float));
        read_ += count;
        return qint64(count * sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const DecodedClip> clip_;
    std::size_t read_ = 0;
};

class SinkClip : public VoiceClip {
public:
    explicit SinkClip(std::shared_ptr<const DecodedClip> clip) : clip_(std::move(clip)) {}
    // The sink's state handler holds `this`, so the sink has to go before the fields do.
    ~SinkClip() override { close(); }

    void setVolume(float volume) override { volume_ = volume; }

    bool start() override {
        const QAudioDevice device = AudioThread::defaultOutput();
        if (device.isNull()) return false;
        QAudioFormat format;
        format.setSampleRate(clip_->sampleRate);
        format.setSampleFormat(QAudioFormat::Float);
        format.setChannelCount(1);
        // Nothing is resampled or converted here: a device that doesn't take mono float at the
        // clip's own rate makes start() fail.
        if (!device.isFormatSupported(format)) return false;
        bool started = false;
        // Capturing locals by reference works because run() returns only after the work is done.
        // Once the audio thread has ended the work is skipped and `started` stays false.
        AudioThread::shared().run([&] {
            auto* sink = new QAudioSink(device, format);
            // As the sink's child, the source is deleted along with it.
            auto* source = new ClipDevice(clip_, sink);
            source->open(QIODevice::ReadOnly);
            sink->setVolume(double(volume_));
            // With the sink as context the handler runs on the sink's thread and is disconnected
            // when the sink is deleted.
            QObject::connect(sink, &QAudioSink::stateChanged, sink, [this, sink](QAudio::State state) {
                // A device that goes away mid-clip ends it; running out of samples is the clip's end.
                if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) failed_.store(true);
            });
            sink->start(source);
            // A sink that is stopped right after start() never began; it is deleted before it
            // reaches adopt() or sink_.
            if (sink->state() == QAudio::StoppedState) {
                delete sink;
                return;
            }
            AudioThread::shared().adopt(sink);
            sink_ = sink;
            started = true;
        });
        // Taken after the wait, so the time spent opening the device doesn't count as playing
        // time.
        if (started) startedAt_ = std::chrono::steady_clock::now();
        return started;
    }

    void stop() override {
        close();
        stopped_ = true;
    }

    // Playing until the clip's length has passed since it started, unless stopped or the device
    // failed.
    bool isPlaying() const override {
        // sink_ turns null by itself when the audio thread deletes its sinks at quit, which ends
        // the clip here too.
        return sink_ && !stopped_ && !failed_.load() && elapsed() < clip_->duration();
    }

    double duration() const override { return clip_->duration(); }

    // The level is looked up at the elapsed time and kept until the next call, so averagePower()
    // returns the same value between updates.
    void updateMeters() override { power_ = clip_->averagePower(elapsed()); }
    float averagePower(int) const override { return power_; }

private:
    double elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count(); }

    void close() {
        // The member is cleared first, so a second close() does nothing. The sink is deleted on
        // its own thread, and the captured QPointer makes that harmless if it has already gone.
        QPointer<QAudioSink> sink = sink_;
        sink_.clear();
        if (sink) AudioThread::shared().run([sink] { delete sink.data(); });
    }

    std::shared_ptr<const DecodedClip> clip_;
    float volume_ = 1;
    QPointer<QAudioSink> sink_;
    std::chrono::steady_clock::time_point startedAt_;
    bool stopped_ = false;
    // Atomic because the audio thread sets it while isPlaying() reads it from the caller's thread.
    std::atomic<bool> failed_{false};
    float power_ = -160;
};

class ClipAudio : public VoiceAudio {
public:
    std::unique_ptr<VoiceClip> open(const std::string& path) override {
        if (!decoded(path)) return nullptr;
        // decoded() leaves the wanted clip in front whether it was found or read. The samples are
        // shared, so a clip pushed out of the list lives on while a SinkClip holds it.
        return std::make_unique<SinkClip>(recent_.front().second);
    }

private:
    // The last few clips stay decoded: without a sound device the idle line is tried again every
    // few seconds, and a clip read anew each time costs more than everything else the window
    // does at rest. The clips are our own resources, a few hundred kilobytes each.
    bool decoded(const std::string& path) {
        auto found = std::find_if(recent_.begin(), recent_.end(), [&](const auto& kept) { return kept.first == path; });
        if (found != recent_.end()) {
            // Moves the found entry to the front and keeps the others in order: A B C with C found
            // becomes C A B.
            std::rotate(recent_.begin(), found, found + 1);
            return true;
        }
        auto clip = DecodedClip::readWav(path);
        // A failed read leaves the list as it was and isn't remembered, so the next open() reads
        // the file again.
        if (!clip) return false;
        // The back is the clip opened longest ago; dropping it before the insert keeps the list at
        // six at most.
        if (recent_.size() >= keptClips) recent_.pop_back();
        recent_.insert(recent_.begin(), {path, std::make_shared<const DecodedClip>(std::move(*clip))});
        return true;
    }

    static constexpr std::size_t keptClips = 6;
    std::vector<std::pair<std::string, std::shared_ptr<const DecodedClip>>> recent_;
};

} // namespace

std::unique_ptr<VoiceAudio> makeClipAudio() { return std::make_unique<ClipAudio>(); }

} // namespace vuzavo
