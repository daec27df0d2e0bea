/*
 * Connects the synthesiser to a sink on the default device, in a float format that device accepts.
 * The sink pulls: it asks its source for bytes, and the source renders them on the spot. Sink and
 * source are created, driven and deleted in closures handed to the shared audio thread, while the
 * output object keeps a pointer to each and a running flag. Those closures capture locals by
 * reference and their results are read straight afterwards, so the code relies on each one having
 * finished when run returns.
 */
#include "VuzavoVuzeraz/Effects/Audio/SynthOutput.h"

#include "VuzavoVuzeraz/Effects/Audio/AudioThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstring>

namespace vuzavo {

namespace {

// About this long is queued ahead of the speaker: short enough for a tick to follow its click,
// long enough to ride out a busy moment of the machine.
constexpr double bufferSeconds = 0.08;

// Reads the synthesiser: every read renders as many frames as asked, mono, copied into each
// channel. Runs on the audio thread; the scratch buffer is made once, so a read allocates nothing.
class SynthDevice : public QIODevice {
public:
    SynthDevice(Synth& synth, int channels, float rate, QObject* parent)
        : QIODevice(parent), synth_(synth), channels_(channels), rate_(rate) {}

    bool isSequential() const override { return true; }
    // Reports a full scratch buffer at every call, 8192 bytes for mono, because the synthesiser
    // can render at any time and so the source never looks empty.
    qint64 bytesAvailable() const override { return qint64(scratch_.size() * sizeof(float)) * channels_; }

protected:
    // Serves whole frames only, so a request smaller than one frame returns 0. For stereo, 20000
    // bytes are 2500 frames of 8 bytes, rendered as chunks of 2048 and 452.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frameBytes = qint64(sizeof(float)) * channels_;
        qint64 frames = maxSize / frameBytes;
        qint64 done = 0;
        while (done < frames) {
            int chunk = int(std::min<qint64>(frames - done, qint64(scratch_.size())));
            synth_.render(scratch_.data(), chunk, rate_);
            char* out = data + done * frameBytes;
            if (channels_ == 1) {
                std::memcpy(out, scratch_.data(), std::size_t(chunk) * sizeof(float));
            } else {
                for (int i = 0; i < chunk; ++i) {
                    for (int c = 0; c < channels_; ++c) {
                        // Copied bytewise because the char buffer promises no float alignment. In
                        // stereo, frame 3 of channel 1 lands at byte (3 * 2 + 1) * 4 = 28.
                        std::memcpy(out + (qint64(i) * channels_ + c) * qint64(sizeof(float)), &scratch_[std::size_t(i)],
                                    sizeof(float));
                    }
                }
            }
            done += chunk;
        }
        return done * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Held by reference, so the synthesiser must outlive the output that reads it.
    Synth& synth_;
    int channels_;
    float rate_;
    std::array<float, 2048> scratch_{};
};

QString describe(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("the output device could not be opened");
    case QAudio::IOError:
        return QStringLiteral("the output device failed while writing");
    case QAudio::UnderrunError:
        return QStringLiteral("the output ran out of samples");
    case QAudio::FatalError:
        return QStringLiteral("the audio system is not available");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("unknown error");
}

class SynthOutput : public AudioOutput {
public:
    SynthOutput(Synth& synth, const QAudioDevice& device, const QAudioFormat& format) {
        AudioThread::shared().run([&] {
            sink_ = new QAudioSink(device, format);
            AudioThread::shared().adopt(sink_);
            // Qt takes the duration in microseconds: 80000 here, which at 48000 Hz mono is 3840
            // frames or 15360 bytes. The size has to be set before the sink starts to take effect.
            sink_->setBufferSize(qsizetype(format.bytesForDuration(qint64(bufferSeconds * 1e6))));
            // The sink is the source's parent, so deleting the sink deletes the source as well.
            source_ = new SynthDevice(synth, format.channelCount(), float(format.sampleRate()), sink_);
            source_->open(QIODevice::ReadOnly);
        });
    }
    ~SynthOutput() override {
        // A copy of the guarded pointer goes into the closure; if the sink is already gone it is
        // null and the delete does nothing.
        QPointer<QAudioSink> sink = sink_;
        AudioThread::shared().run([sink] { delete sink.data(); });
    }

    bool start(std::string& error) override {
        bool started = false;
        bool ran = AudioThread::shared().run([&] {
            if (!sink_) return;
            // A paused sink is resumed with its source still attached; one in another state is
            // started on the source.
            if (sink_->state() == QAudio::SuspendedState) {
                sink_->resume();
            } else {
                sink_->start(source_);
            }
            // An error counts as failure only if the sink also stopped, so an underrun on a sink
            // that keeps going still passes as started.
            if (sink_->error() != QAudio::NoError && sink_->state() == QAudio::StoppedState) {
                error = describe(sink_->error()).toStdString();
                return;
            }
            started = true;
        });
        if (!ran) error = "the application is quitting";
        running_ = started;
        return started;
    }

    void pause() override {
        AudioThread::shared().run([&] {
            if (sink_ && sink_->state() != QAudio::StoppedState) sink_->suspend();
        });
        running_ = false;
    }

    // Answers from the outcome of the last start or pause, without a trip to the audio thread.
    bool isRunning() const override { return running_; }

    void setVolume(float volume) override {
        AudioThread::shared().run([&] {
            if (sink_) sink_->setVolume(double(volume));
        });
    }

private:
    QPointer<QAudioSink> sink_;
    SynthDevice* source_ = nullptr;
    bool running_ = false;
};

} // namespace

// Keeps the device's preferred sample rate and tries mono first. A null device, a rate of 0 or
// less, or a refusal of both layouts gives nullptr.
std::unique_ptr<AudioOutput> makeSynthOutput(Synth& synth) {
    const QAudioDevice device = AudioThread::defaultOutput();
    if (device.isNull()) return nullptr;
    const int rate = device.preferredFormat().sampleRate();
    if (rate <= 0) return nullptr;
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(1);
    if (!device.isFormatSupported(format)) {
        // Some devices take only their own channel layout: the mono signal goes to every channel.
        format.setChannelCount(std::max(device.preferredFormat().channelCount(), 1));
        if (!device.isFormatSupported(format)) return nullptr;
    }
    return std::make_unique<SynthOutput>(synth, device, format);
}

} // namespace vuzavo
