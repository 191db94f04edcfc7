// The listening session on fake platform services.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fakes/fake_capture.h"
#include "fakes/fake_process.h"
#include "fakes/fake_speech.h"
#include "fakes/manual_main_loop.h"
#include "listen/listen_session.h"
#include "listen/stop_reader.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

using nlohmann::json;
using Seconds = MainLoop::Duration;

// `end` closes an utterance: the session keeps that text and puts it before later partials. In the
// results table "hello world" sent with end set, then "how are you", gives the line "hello world
// how are you".
RecognitionResult partial(std::string text, bool end = false) {
  return {std::move(text), false, end};
}
RecognitionResult final(std::string text) { return {std::move(text), true, true}; }
RecognitionError error(std::string text) { return {std::move(text)}; }

// One run of a listening session on fakes.
struct ListenRun {
  // Both pointers share one fake. A case can clear speech.recognizer to have none, while the
  // recognizer member still points at the fake.
  ListenRun() { speech.recognizer = recognizer; }

  // Runs the session; `scenario` runs where it hands the main thread to its
  // loop. Returns the exit status.
  int run(ListenOptions options = {}, std::function<void()> scenario = {}) {
    // The script must be in place before run(), since the scenario is called from inside it, when
    // the session enters the loop.
    loop.script = std::move(scenario);
    // The session is a member, not a local, so that the scenario can ask it stopping() and it
    // outlives run(). It gets speech.recognizer rather than recognizer, which lets a null set by a
    // case reach it.
    session = std::make_unique<ListenSession>(process, loop, speech, capture, speech.recognizer,
                                              std::move(options));
    return session->run();
  }

  std::vector<json> lines() const {
    std::vector<json> out;
    // A line that is not valid JSON throws here and so fails the test. Comparing parsed values
    // ignores key order and spacing.
    for (const auto& line : process.outLines()) out.push_back(json::parse(line));
    return out;
  }

  // The stop reader's thread, run where the test wants it.
  void runStopReader() {
    // Exactly one detached thread is expected per run. A failed assertion returns from this helper
    // only, and the scenario goes on.
    ASSERT_EQ(process.detached.size(), 1u);
    // Runs on the test's own thread, so it returns once the reader has met a stop line or the end
    // of process.input. The stop it asks for shows after the loop next advances.
    process.detached[0]();
  }

  FakeProcess process;
  ManualMainLoop loop;
  FakeSpeech speech;
  FakeCapture capture;
  // Built with a reference to loop, so it must be declared after it. The session below comes last
  // and is therefore destroyed first, before the fakes it was given.
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>(loop);
  std::unique_ptr<ListenSession> session;
};

// For tests with a single run, which use the fakes as their own members. The table tests make a
// new ListenRun for each case instead, because the clock, output and session carry over within
// one.
class Listen : public ::testing::Test, public ListenRun {};

json errorLine(std::string_view code, std::string message) {
  return json{{"type", "error"}, {"code", code}, {"message", message}};
}

const json kUnsupported = errorLine(
    "unsupported", "This computer cannot recognize speech on the device for its language.");
const json kSpeechDenied =
    errorLine("speech_denied",
              "Speech Recognition is off for Velmora. Turn it on in System Settings \u203a "
              "Privacy & Security \u203a Speech Recognition.");
const json kMicDenied = errorLine(
    "mic_denied",
    "The microphone is off for Velmora. Turn it on in System Settings \u203a Privacy & Security "
    "\u203a Microphone.");

// The two read counts show how far set-up got before it failed. 0 and 0 means the recognizer is
// checked before any permission, 1 and 0 that speech is settled before the microphone, and 1 and 1
// that the device is looked at after both.
TEST(ListenSetUp, FailuresInOrder) {
  struct Case {
    const char* name;
    std::function<void(ListenRun&)> arrange;
    json line;
    int speechReads, micReads;  // permission reads made
  } cases[] = {
      {"no_recognizer", [](ListenRun& t) { t.speech.recognizer = nullptr; }, kUnsupported, 0, 0},
      {"not_on_device", [](ListenRun& t) { t.recognizer->onDevice = false; }, kUnsupported, 0, 0},
      {"speech_denied", [](ListenRun& t) { t.speech.permission = Permission::denied; },
       kSpeechDenied, 1, 0},
      {"speech_restricted", [](ListenRun& t) { t.speech.permission = Permission::restricted; },
       kSpeechDenied, 1, 0},
      {"speech_undetermined", [](ListenRun& t) { t.speech.permission = Permission::notDetermined; },
       kSpeechDenied, 1, 0},
      {"mic_denied", [](ListenRun& t) { t.capture.permission = Permission::denied; }, kMicDenied, 1,
       1},
      {"no_microphone_after_both_permissions",
       [](ListenRun& t) { t.capture.device = std::nullopt; },
       errorLine("no_microphone", "No microphone is connected."), 1, 1},
      {"device_cannot_open",
       [](ListenRun& t) {
         // Only the open step passes the detail on to the user; the use and read steps name the
         // device instead, so their "x" appears in no expected line.
         t.capture.error = CaptureError{CaptureError::Step::open, "Device or resource busy"};
       },
       errorLine("audio_failed", "Could not open the microphone: Device or resource busy"), 1, 1},
      {"no_stream_for_device",
       [](ListenRun& t) {
         t.capture.error = CaptureError{CaptureError::Step::use, "x"};
       },
       errorLine("audio_failed", "Could not use the microphone Fake Microphone."), 1, 1},
      {"stream_cannot_connect",
       [](ListenRun& t) {
         t.capture.error = CaptureError{CaptureError::Step::read, "x"};
       },
       errorLine("audio_failed", "Could not read the microphone Fake Microphone."), 1, 1},
      // Names that are not UTF-8 (a Latin-1 device or path) still make a line.
      {"device_name_not_utf8",
       [](ListenRun& t) {
         // The byte e9 would begin a three-byte UTF-8 sequence, but "t" cannot continue it. Just
         // that byte becomes U+FFFD, and the "t" stays.
         t.capture.device->name =
             "Micro \xe9"
             "tranger";
         t.capture.error = CaptureError{CaptureError::Step::use, "x"};
       },
       errorLine("audio_failed", "Could not use the microphone Micro \ufffdtranger."), 1, 1},
      {"open_detail_not_utf8",
       [](ListenRun& t) {
         // The literal is split after \xe9 because a hex escape takes in every hex digit that
         // follows, and the "d" of "dia" is one. The bytes ff and fe are each replaced, giving two
         // U+FFFD in a row.
         t.capture.error = CaptureError{CaptureError::Step::open,
                                        "/m\xe9"
                                        "dia/\xff\xfe.wav"};
       },
       errorLine("audio_failed", "Could not open the microphone: /m\ufffddia/\ufffd\ufffd.wav"), 1,
       1},
  };
  for (const auto& c : cases) {
    ListenRun t;
    c.arrange(t);
    // No scenario is needed, as set-up fails first. Status 2 comes with the error line alone,
    // without a listening line before it.
    EXPECT_EQ(t.run(), 2) << c.name;
    ASSERT_FALSE(t.process.out.empty()) << c.name;
    EXPECT_EQ(t.lines(), std::vector<json>{c.line}) << c.name;
    EXPECT_EQ(t.speech.reads, c.speechReads) << c.name;
    EXPECT_EQ(t.capture.reads, c.micReads) << c.name;
  }
}

TEST_F(Listen, AnnouncesThenRecognitionStarted) {
  recognizer->tag = "en-GB";
  int status = run({}, [&] {
    // Compared as raw text, unlike in the other tests, so the key order, the spacing and the line
    // feed are held too.
    EXPECT_EQ(process.out, "{\"type\":\"listening\",\"locale\":\"en-GB\"}\n");
    EXPECT_TRUE(recognizer->request->handler) << "recognition starts before the announcement";
    EXPECT_FALSE(capture.stream->stopped);
    EXPECT_TRUE(recognizer->request->settings.reportPartialResults);
    EXPECT_TRUE(recognizer->request->settings.addPunctuation);
    recognizer->report(final("done"));
    loop.runAll();
  });
  EXPECT_EQ(status, 0);
}

TEST(ListenResults, Table) {
  struct Case {
    const char* name;
    // Whether a stop is asked for before the reports arrive. It changes what an error means: while
    // running it ends with status 3, while stopping the text heard so far becomes the final line
    // with status 0.
    bool stopFirst;
    // All of a case's reports are handed over before the clock moves again. In error_while_running
    // the final "late" follows the error and must leave no line.
    std::vector<RecognitionReport> reports;
    std::vector<json> after;  // lines after "listening"
    int status;
  } cases[] = {
      {"final_first", false, {final("hello")}, {{{"type", "final"}, {"text", "hello"}}}, 0},
      {"partials_then_final",
       false,
       {partial("hello"), partial("hello world", true), partial("how are you"),
        final("how are you")},
       {{{"type", "partial"}, {"text", "hello"}},
        {{"type", "partial"}, {"text", "hello world"}},
        {{"type", "partial"}, {"text", "hello world how are you"}},
        {{"type", "final"}, {"text", "hello world how are you"}}},
       0},
      {"identical_partials_and_empty",
       false,
       {partial("same"), partial("same"), partial(""), final("same")},
       {{{"type", "partial"}, {"text", "same"}},
        {{"type", "partial"}, {"text", "same"}},
        {{"type", "partial"}, {"text", "same"}},
        {{"type", "final"}, {"text", "same"}}},
       0},
      {"error_while_running",
       false,
       {partial("hi"), error("The decoder broke."), final("late")},
       {{{"type", "partial"}, {"text", "hi"}},
        {{"type", "error"}, {"code", "recognition_failed"}, {"message", "The decoder broke."}}},
       3},
      {"error_naming_a_latin1_path",
       false,
       {error("No model in /home/l\xe9"
              "a/models")},
       {{{"type", "error"},
         {"code", "recognition_failed"},
         {"message", "No model in /home/l\ufffda/models"}}},
       3},
      {"error_while_stopping",
       true,
       {partial("hi"), error("The decoder broke.")},
       {{{"type", "partial"}, {"text", "hi"}}, {{"type", "final"}, {"text", "hi"}}},
       0},
      {"error_alone_stopping", true, {error("gone")}, {{{"type", "final"}, {"text", ""}}}, 0},
      // A model that never loaded heard nothing: an empty final would pass
      // for silence.
      {"model_unusable_while_stopping",
       true,
       {RecognitionError{"The model is damaged.", true}},
       {{{"type", "error"}, {"code", "recognition_failed"}, {"message", "The model is damaged."}}},
       3},
  };
  for (const auto& c : cases) {
    ListenRun t;
    int status = t.run({}, [&] {
      if (c.stopFirst) {
        t.runStopReader();  // no input: the end of input stops
        // Half a second here and half a second after the reports stay well inside the four-second
        // final wait, so the reports arrive while the session is still waiting.
        t.loop.advance(Seconds(0.5));
        EXPECT_TRUE(t.session->stopping());
      }
      for (const auto& r : c.reports) t.recognizer->report(r);
      t.loop.advance(Seconds(0.5));
    });
    EXPECT_EQ(status, c.status) << c.name;
    auto all = t.lines();
    ASSERT_FALSE(all.empty()) << c.name;
    EXPECT_EQ(all.front()["type"], "listening") << c.name;
    // Skipping the first element is valid because the assertion above has ruled out an empty list.
    EXPECT_EQ(std::vector<json>(all.begin() + 1, all.end()), c.after) << c.name;
  }
}

TEST_F(Listen, StopLineEndsAfterFinalWaitWhenRecognizerIsSilent) {
  // The first three lines are no stop lines: one is empty, one is in capitals and one has a second
  // word. The fourth is one despite the blanks and carriage return around it, and the fifth must
  // stay in the queue.
  process.input = {"", "STOP", "stop now", " \tstop \r", "never read"};
  int status = run({}, [&] {
    recognizer->report(partial("so far"));
    loop.advance(Seconds(1));
    runStopReader();
    EXPECT_EQ(process.input.size(), 1u) << "the reader ends at its stop line";
    // The smallest step that lets the loop carry out the stop asked for by the reader. Capture and
    // the request end now, at the start of the wait and not at its end.
    loop.advance(Seconds(0.001));
    EXPECT_TRUE(capture.stream->stopped);
    EXPECT_TRUE(recognizer->request->ended);
    // The clock reaches about 4.9 s. The stop came at 1 s and the wait lasts 4 s, so only the
    // listening and partial lines are out.
    loop.advance(Seconds(3.9));
    EXPECT_EQ(process.outLines().size(), 2u) << "the final wait has not passed yet";
    loop.advance(Seconds(0.2));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines().back(), (json{{"type", "final"}, {"text", "so far"}}));
  // The steps add up to 5.1 s, but the clock stands at 5.0: the end of the run cuts the last
  // advance short.
  EXPECT_NEAR(loop.now().count(), 5.0, 0.01);
}

TEST(ListenFinalWait, SaysHowMuchAudioWasLeftUndecoded) {
  struct Case {
    // Seconds of audio. 12.34 is written with one decimal as 12.3, and 0.01 is too little to
    // mention.
    double undecoded;
    std::string err;
  } cases[] = {{0, ""}, {0.01, ""}, {12.34, "final wait over: 12.3 s of audio left undecoded\n"}};
  for (const auto& c : cases) {
    ListenRun t;
    int status = t.run({}, [&] {
      t.recognizer->report(partial("what was heard"));
      t.runStopReader();
      // Set after the stop was asked for and before the wait runs out, as the amount is reported
      // when the wait ends. Advancing 4.1 s just passes that point.
      t.recognizer->request->undecoded = c.undecoded;
      t.loop.advance(Seconds(4.1));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.process.err(), c.err) << c.undecoded;
    EXPECT_EQ(t.lines().back(), (json{{"type", "final"}, {"text", "what was heard"}}));
  }
}

// When the wait ends with the model still not loaded, its error takes the place of the final line
// and the status is 3. The two lines are the listening line and that error.
TEST(ListenFinalWait, ModelStillLoadingFailsTheRun) {
  ListenRun t;
  int status = t.run({}, [&] {
    t.runStopReader();
    t.recognizer->request->unloaded = RecognitionError{"The model did not finish loading.", true};
    t.loop.advance(Seconds(4.1));
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(t.lines().back(), errorLine("recognition_failed", "The model did not finish loading."));
  EXPECT_EQ(t.lines().size(), 2u);
}

TEST_F(Listen, FinalResultDuringTheWaitEndsAtOnce) {
  int status = run({}, [&] {
    runStopReader();
    loop.advance(Seconds(1));
    recognizer->report(final("all of it"));
    loop.advance(Seconds(0.01));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines().back(), (json{{"type", "final"}, {"text", "all of it"}}));
  // The final result comes 1 s after the stop, so the run ends there and does not use up the 4 s
  // wait.
  EXPECT_LT(loop.now().count(), 1.1);
}

TEST_F(Listen, TimeLimitStopsOnceAndCountsFromSetUp) {
  int status = run({}, [&] {
    // Just short of the 300 s limit. The next step crosses it, to 300.1 s.
    loop.advance(Seconds(299.9));
    EXPECT_FALSE(session->stopping());
    loop.advance(Seconds(0.2));
    EXPECT_TRUE(session->stopping());
    process.input = {"stop"};
    runStopReader();  // a second request changes nothing
    loop.runAll();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines().back()["type"], "final");
  // The limit at 300 s plus the 4 s wait. If the stop line at 300.1 s had started the wait again,
  // the run would end at 304.1 s, outside the tolerance.
  EXPECT_NEAR(loop.now().count(), 304.0, 0.01);
}

// The first signal is an orderly stop: the silent recognizer is waited for and the partial text
// becomes the final line. The second skips the wait, so the partial stays the last line and the
// status is 128 plus the signal number.
TEST_F(Listen, FirstInterruptStopsSecondEndsAtOnce) {
  struct Case {
    int signals;
    int status;
    bool final;
  } cases[] = {{1, 0, true}, {2, 128 + SIGINT, false}};
  for (const auto& c : cases) {
    ListenRun t;
    int status = t.run({}, [&] {
      t.recognizer->report(partial("said so far"));
      t.loop.advance(Seconds(0.1));
      // Both signals arrive before the loop moves again, so the second cannot depend on the first
      // stop having finished.
      for (int i = 0; i < c.signals; ++i) t.loop.interruptHandler(SIGINT);
      EXPECT_TRUE(t.session->stopping());
      EXPECT_TRUE(t.recognizer->request->ended);
      t.loop.runAll();
    });
    EXPECT_EQ(status, c.status) << c.signals;
    json last = {{"type", c.final ? "final" : "partial"}, {"text", "said so far"}};
    EXPECT_EQ(t.lines().back(), last) << c.signals;
  }
}

// A host that stops reading cannot stop the tool: a stop line or a signal
// still works, the stale partials are dropped, and the final line comes
// once the host reads again. A second signal ends the run at once.
TEST(ListenHost, ThatStopsReadingCanStillStopIt) {
  struct Case {
    const char* name;
    int signals;  // none: a stop line
    int status;
  } cases[] = {{"stop_line", 0, 0}, {"signal", 1, 0}, {"second_signal", 2, 128 + SIGTERM}};
  for (const auto& c : cases) {
    ListenRun t;
    int status = t.run({}, [&] {
      // With no room, whatever the session writes from here has to be held back until read()
      // below.
      t.process.room = 0;  // the listening line is out; nothing more is read
      for (int i = 0; i < 50; ++i) t.recognizer->report(partial("word " + std::to_string(i)));
      t.loop.advance(Seconds(0.1));
      if (c.signals == 0) t.runStopReader();
      for (int i = 0; i < c.signals; ++i) t.loop.interruptHandler(SIGTERM);
      t.loop.advance(Seconds(0.1));
      EXPECT_TRUE(t.capture.stream->stopped) << c.name;
      t.recognizer->report(final("word 49"));
      t.loop.advance(Seconds(0.1));
      // Enough room for everything still held. Of the fifty partials only "word 49" comes out,
      // since a newer partial replaces one that has not been written.
      t.process.read(100000);
      t.loop.runAll();
    });
    EXPECT_EQ(status, c.status) << c.name;
    std::vector<json> expected = {{{"type", "listening"}, {"locale", "en-US"}},
                                  {{"type", "partial"}, {"text", "word 49"}},
                                  {{"type", "final"}, {"text", "word 49"}}};
    if (c.signals == 2) expected.resize(1);  // gone before the host read again
    EXPECT_EQ(t.lines(), expected) << c.name;
  }
}

// A host that closes standard output is gone: capture and recognition
// stop at once, with one line on standard error and status 141.
TEST(ListenHost, ThatClosesOutputEndsTheRun) {
  ListenRun t;
  int status = t.run({}, [&] {
    t.recognizer->report(partial("heard"));
    t.loop.advance(Seconds(0.1));
    t.process.closeOut();
    t.loop.advance(Seconds(0.1));
  });
  EXPECT_EQ(status, 141);
  EXPECT_TRUE(t.capture.stream->stopped);
  EXPECT_TRUE(t.recognizer->request->ended);
  EXPECT_EQ(t.process.err(), "standard output was closed: listening stopped\n");
  // Nobody is left to receive a final line, so the run ends directly and never enters the stopping
  // state.
  EXPECT_FALSE(t.session->stopping()) << "no final wait";
}

TEST_F(Listen, DeviceThatGoesAwayStopsTheRun) {
  int status = run({}, [&] {
    recognizer->report(partial("kept"));
    loop.advance(Seconds(0.1));
    // Losing the device counts as a stop, not as a failure. The recognizer still gets its final
    // wait, which is how "kept words" arrives, and the status is 0.
    capture.stream->notices.ended("Fake Microphone was unplugged");
    loop.advance(Seconds(0.1));
    EXPECT_TRUE(session->stopping());
    recognizer->report(final("kept words"));
    loop.runAll();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(process.err(), "input lost: Fake Microphone was unplugged\n");
  EXPECT_EQ(lines().back(), (json{{"type", "final"}, {"text", "kept words"}}));
}

// A busy loop runs a tick late; the ticks after it keep their deadlines.
TEST_F(Listen, MeterTicksOnFixedDeadlines) {
  int status = run({.audioOut = {}, .debug = true}, [&] {
    // From 0.5 s the loop is held up for 0.7 s, so the tick due at 1 s runs at 1.2 s. If later
    // ticks were timed from that one, they would fall at 2.2 s and 3.2 s, and only two meter lines
    // would be out by 3.05 s.
    loop.postAfter(Seconds(0.5), [&] { loop.busy(Seconds(0.7)); });
    loop.advance(Seconds(3.05));
    recognizer->report(final(""));
    loop.advance(Seconds(0.01));
  });
  EXPECT_EQ(status, 0);
  // Late at 1.2 s, then on time at 2 s and 3 s.
  EXPECT_EQ(process.err(),
            "input Fake Microphone\nbuffers=0 loudest=-160dB\nbuffers=0 loudest=-160dB\n"
            "buffers=0 loudest=-160dB\n");
}

TEST(ListenDevice, AnotherDeviceTakingOverIsNoStop) {
  for (bool debug : {false, true}) {
    ListenRun t;
    int status = t.run({.audioOut = {}, .debug = debug}, [&] {
      t.capture.stream->notices.moved("USB Headset");
      // The run lasts 0.6 s in all, less than the first meter tick at 1 s, so the debug output
      // holds input lines only.
      t.loop.advance(Seconds(0.5));
      EXPECT_FALSE(t.session->stopping());
      t.recognizer->report(final("still here"));
      t.loop.advance(Seconds(0.1));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.process.err(), debug ? "input Fake Microphone\ninput USB Headset\n" : "");
  }
}

TEST_F(Listen, DebugWritesInputLineThenMeter) {
  int status = run({.audioOut = {}, .debug = true}, [&] {
    EXPECT_EQ(process.err(), "input Fake Microphone\n");
    capture.stream->deliver(AudioBuffer{16000, 1, {0.1f}}, {-35.2f});
    loop.advance(Seconds(1));
    // The count runs over the whole session while the loudest level starts afresh at each tick.
    // The lines therefore read 1, 3 and 3 buffers, with -35, -0 and then -160 dB for a second
    // without sound.
    capture.stream->deliver(AudioBuffer{16000, 1, {0.1f}}, {-0.3f});
    // A buffer without levels leaves the loudest value alone but is still counted and still passed
    // to the recognizer.
    capture.stream->deliver(AudioBuffer{16000, 1, {0.1f}}, {});
    loop.advance(Seconds(2));
    recognizer->report(final(""));
    loop.advance(Seconds(0.1));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(process.err(),
            "input Fake Microphone\nbuffers=1 loudest=-35dB\nbuffers=3 loudest=-0dB\n"
            "buffers=3 loudest=-160dB\n");
  EXPECT_EQ(recognizer->request->appendedCount(), 3u);
}

TEST(ListenRecording, CompleteOnEveryEnding) {
  testing::TempDir dir;
  for (bool recognizerFails : {false, true}) {
    ListenRun t;
    std::string path = dir / (recognizerFails ? "failed.wav" : "done.wav");
    int status = t.run({.audioOut = path}, [&] {
      for (int i = 0; i < 5; ++i) {
        // Each buffer holds 320 frames, so the five make 1600.
        t.capture.stream->deliver(AudioBuffer{16000, 1, std::vector<float>(320, 0.1f)}, {});
      }
      if (recognizerFails) {
        t.recognizer->report(error("broken"));
      } else {
        t.recognizer->report(final("x"));
      }
      t.loop.advance(Seconds(0.1));
    });
    EXPECT_EQ(status, recognizerFails ? 3 : 0);
    // Capture still delivers after the end; the closed recorder drops it.
    t.capture.stream->deliver(AudioBuffer{16000, 1, std::vector<float>(320, 0.1f)}, {});
    SF_INFO info{};
    // The session still exists here, so the file must have been completed by the end of the run
    // itself and not by a destructor.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file) << path;
    // The buffer delivered after the run would make 1920 frames if it were written.
    EXPECT_EQ(info.frames, 5 * 320) << path;
    sf_close(file);
  }
}

TEST(StopReader, StopLines) {
  struct Case {
    std::string line;
    bool stops;
  } cases[] = {{"stop", true},   {"  stop\t", true},  {"stop\r", true}, {"\u00a0stop\u3000", true},
               {"STOP", false},  {"stop now", false}, {"", false},      {"\tstop\n", false},
               {"st op", false}, {"stop\r\r", false}};
  // One carriage return at the end is dropped, then blanks on both sides, including the no-break
  // and ideographic spaces. A second carriage return or a line feed is not removed. The brackets
  // make blanks visible in a failure.
  for (const auto& c : cases) EXPECT_EQ(isStopLine(c.line), c.stops) << "[" << c.line << "]";
}

}  // namespace
}  // namespace velmora
