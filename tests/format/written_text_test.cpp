#include "format/written_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Case {
  const char* said;
  const char* written;
};

// One finished utterance at the start of a dictation.
std::string write(const std::string& said, std::shared_ptr<const NameList> names = nullptr) {
  // A new writer and an empty Before on each call keep the rows independent of one another and of
  // their order.
  return WrittenText(std::move(names)).write(said, WrittenText::Before{}, true).text;
}

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(write(c.said), c.written) << c.said;
}

TEST(WrittenText, Numbers) {
  check({
      {"twenty five", "25."},
      {"a hundred people", "100 people."},
      {"one hundred and five", "105."},
      {"one hundred five", "105."},
      {"two thousand twenty six", "2026."},
      {"twenty five thousand", "25,000."},
      {"one million two hundred thousand", "1,200,000."},
      {"minus five", "-5."},
      {"three point one four", "3.14."},
      {"point five", "0.5."},
      {"eighteen point zero zero", "18.00."},
      {"five point two million people", "5.2 million people."},
      {"two million", "2 million."},
      {"twenty third", "23rd."},
      {"the one hundred and first time", "The 101st time."},
      {"eleven", "11."},
      // Hundreds as people say amounts and years: one number each.
      {"the rent is fourteen hundred and fifty dollars a month", "The rent is $1450 a month."},
      {"eleven hundred fifty dollars", "$1150."},
      {"nineteen hundred and ninety nine", "1999."},
      {"twelve hundred thirty four", "1234."},
      {"between one hundred and two hundred people", "Between 100 and 200 people."},
      {"two thousand and five hundred", "2500."},
      {"three hundred and fifty thousand", "350,000."},
  });
}

// Number words that form no one number stay as said: digits would make a
// misheard number look certain.
TEST(WrittenText, NumbersWithNoOneReading) {
  check({
      {"two thousand five million", "Two thousand five million."},
      {"a thousand thousand", "A thousand thousand."},
      {"five hundred hundred", "Five hundred hundred."},
      {"twenty five million three million", "Twenty five million three million."},
      {"twenty five thirty", "Twenty five thirty."},
      {"one eight hundred five", "One eight hundred five."},
      {"five five eight hundred", "Five five eight hundred."},
  });
}

// What stays as it is: small numbers and ordinals in prose, and words that
// only begin like number words.
TEST(WrittenText, WordsThatStay) {
  // Many of these words do have a special meaning in other tables, and their neighbours decide:
  // "stop period" ends a sentence, but "a period of time" keeps the word. Likewise "at" becomes @
  // only where an address follows, which "look at example" is not.
  check({
      {"one of them", "One of them."},
      {"the one on the left", "The one on the left."},
      {"no one came", "No one came."},
      {"first of all", "First of all."},
      {"the third time", "The third time."},
      {"we played tennis for seconds", "We played tennis for seconds."},
      {"often tenfold", "Often tenfold."},
      {"it was a point of view", "It was a point of view."},
      {"i am here", "I am here."},
      {"may be later", "May be later."},
      {"you may one day", "You may one day."},
      {"look at example", "Look at example."},
      {"a period of time", "A period of time."},
      {"the comma splice", "The comma splice."},
      {"a new line of products", "A new line of products."},
      {"dash off a note", "Dash off a note."},
      {"a literal translation", "A literal translation."},
  });
}

// A unit turns even "one" into a figure, though "one of them" keeps the word. "pounds" is money in
// "twenty pounds" but weight in "five pounds of flour". In "three dollars fifty" the cents are
// understood without being named, giving $3.50.
TEST(WrittenText, MoneyPercentAndUnits) {
  check({
      {"twenty five dollars", "$25."},
      {"three dollars and fifty cents", "$3.50."},
      {"three dollars fifty", "$3.50."},
      {"two point five billion dollars", "$2.5 billion."},
      {"a million dollars", "$1 million."},
      {"fifty cents", "50¢."},
      {"five euros", "€5."},
      {"twenty pounds", "£20."},
      {"five pounds of flour", "5 lb of flour."},
      {"five hundred yen", "¥500."},
      {"ten percent", "10%."},
      {"three point five percent", "3.5%."},
      {"eight kilograms", "8 kg."},
      {"five degrees celsius", "5 °C."},
      {"minus ten degrees fahrenheit", "-10 °F."},
      {"sixty miles per hour", "60 mph."},
      {"two hours", "2 hours."},
      {"one kilogram", "1 kg."},
  });
}

TEST(WrittenText, TimesAndDates) {
  check({
      {"seven thirty p m", "7:30 p.m."},
      {"eleven o six a m", "11:06 a.m."},
      {"eleven oh six a m", "11:06 a.m."},
      {"seven p m", "7 p.m."},
      // The full stop said after an abbreviation is its own dot.
      {"at six p m period", "At 6 p.m."},
      {"eleven oh six a m period see you", "11:06 a.m. See you"},
      {"is it six p m question mark", "Is it 6 p.m.?"},
      {"seven o'clock", "7 o'clock."},
      {"quarter to one", "12:45."},
      {"half past three", "3:30."},
      {"five past nine", "9:05."},
      {"ten to eleven p m", "10:50 p.m."},
      {"open from nine to five", "Open from nine to five."},
      {"at seven thirty", "At 7:30."},
      {"march fifth", "March 5."},
      {"july twenty fifth twenty twelve", "July 25, 2012."},
      {"the fifth of march", "March 5."},
      {"on the fifth of march twenty twenty", "On March 5, 2020."},
      {"in nineteen ninety nine", "In 1999."},
      {"twenty twenty six", "2026."},
      {"nineteen oh five", "1905."},
  });
}

TEST(WrittenText, DigitsAndAddresses) {
  check({
      {"five five five one two three four", "555-1234."},
      {"five five five one two three four five six seven", "555-123-4567."},
      {"double five one two", "5512."},
      {"one two three", "123."},
      {"x eighty six", "x86."},
      {"one eight hundred five five five one two one two", "1-800-555-1212."},
      {"eight hundred five five five one two one two", "800-555-1212."},
      {"eight hundred five", "805."},
      {"call plus one five five five one two three four five six seven", "Call +1 555-123-4567."},
      {"plus four four two zero seven nine four six zero nine five eight", "+442079460958."},
      {"the f b i and the u s a", "The FBI and the USA."},
      {"a p d f of code a b c one two three", "A PDF of code a BC123."},
      {"john at example dot com", "john@example.com."},
      {"john dot smith at example dot co dot uk", "john.smith@example.co.uk."},
      {"www dot example dot com", "www.example.com."},
      {"w w w dot example dot com", "www.example.com."},
      {"j o h n at example dot com", "john@example.com."},
      {"write to anna at example dot org", "Write to anna@example.org."},
      // A verb before "at" is no mailbox.
      {"she works at google dot com", "She works at google.com."},
      {"i got a b at school", "I got a b at school."},
      {"example dot org slash help", "example.org/help."},
  });
}

TEST(WrittenText, SpokenPunctuationAndLayout) {
  check({
      {"hello comma how are you question mark", "Hello, how are you?"},
      {"stop period", "Stop."},
      {"stop full stop", "Stop."},
      {"wow exclamation point", "Wow!"},
      {"note colon buy milk semicolon eggs", "Note: buy milk; eggs."},
      // A comma said inside leaves the end mark; one said last leaves the
      // sentence open.
      {"thanks comma tom", "Thanks, tom."},
      {"dear sir comma", "Dear sir,"},
      {"hello period how are you", "Hello. How are you"},
      {"close quote and then", "And then."},
      {"dear sir comma new paragraph thanks period", "Dear sir,\n\nThanks."},
      {"milk new line eggs", "Milk\nEggs"},
      {"he said open quote hello close quote", "He said \"hello\"."},
      {"open quote the meeting is at noon close quote", "\"The meeting is at noon\"."},
      {"it is open parenthesis mostly close parenthesis done", "It is (mostly) done."},
      {"well hyphen known", "Well-known."},
      {"wait dash what", "Wait\u2014what."},
      {"literal comma is a word", "Comma is a word."},
      {"write literal twenty here", "Write twenty here."},
  });
}

// No mark is spoken here, so the wording alone must tell a question. The first word is not enough:
// "what is the time" asks, while "what a day" does not.
TEST(WrittenText, Questions) {
  check({
      {"what is the time", "What is the time?"},
      {"what time is it", "What time is it?"},
      {"how are you", "How are you?"},
      {"what's up", "What's up?"},
      {"why not", "Why not?"},
      {"is it raining", "Is it raining?"},
      {"do you know", "Do you know?"},
      {"can we go", "Can we go?"},
      {"how much is it", "How much is it?"},
      {"when you get there call me", "When you get there call me."},
      {"what a day", "What a day."},
      {"it is raining", "It is raining."},
  });
}

TEST(WrittenText, Names) {
  // Of these 11 entries 4 count as names: Bill and May also occur in lower case, Al is too short,
  // bread has no capital, and Paris's adds no name of its own.
  auto names = std::make_shared<NameList>(NameList::fromWordList(
      "Paris\nMonday\nEnglish\nNASA\nBill\nbill\nMay\nmay\nAl\nParis's\nbread\n"));
  struct Named {
    const char* said;
    const char* written;
  } cases[] = {
      {"we flew to paris on monday", "We flew to Paris on Monday."},
      {"nasa speaks english", "NASA speaks English."},
      {"paris's streets", "Paris's streets."},
      {"bill may pay", "Bill may pay."},  // also lower case in the list: only the first word
      {"send al the bill", "Send al the bill."},  // two letters: too short to be sure
  };
  for (const auto& c : cases) EXPECT_EQ(write(c.said, names), c.written) << c.said;
  EXPECT_EQ(names->size(), 4u);  // Paris, Monday, English, NASA
  // Reading a list's own text back must give the same text, so a list saved as text loses nothing.
  EXPECT_EQ(NameList::fromText(names->text()).text(), names->text());
}

// Utterances after one another: spacing and capitals follow what came
// before, and only an unpunctuated utterance gets an end mark.
TEST(WrittenText, UtterancesInARow) {
  WrittenText writer;
  struct Step {
    const char* said;
    bool finished;
    const char* written;
  } steps[] = {
      {"dear anna comma", true, "Dear anna,"},
      {"thanks for the note", true, " thanks for the note."},
      {"see you new paragraph", true, " See you\n\n"},
      {"bye", true, "Bye."},
      {"open quote", true, " \""},
      {"yes close quote", true, "Yes\"."},
      {"close quote", true, ""},
      {"open quote", true, " \""},
      {"yes", false, "Yes"},
  };
  WrittenText::Before before;
  for (const auto& step : steps) {
    auto written = writer.write(step.said, before, step.finished);
    EXPECT_EQ(written.text, step.written) << step.said;
    if (step.finished) before = written.after;
  }
}

// A recognizer that writes its own capitals and marks reads as one that
// gives words: the same speech is written the same, a mark said is
// written once, and an utterance that it ended gets no second mark.
TEST(WrittenText, TextOfARecognizerThatWrites) {
  check({
      {"The meeting starts at 7:30 p.m.", "The meeting starts at 7:30 p.m."},
      {"It's 3 p.m. Period.", "It's 3 p.m."},
      {"Wie geht es dir?", "Wie geht es dir?"},
      {"Remind me, question mark", "Remind me?"},
      {"Please send it, comma, to Bob.", "Please send it, to Bob."},
      {"We need milk. New paragraph. And eggs.", "We need milk\n\nAnd eggs."},
      {"Literal comma is a word.", "Comma is a word."},
      {"The period of grace ended.", "The period of grace ended."},
      {"Is it at 7 p.m.", "Is it at 7 p.m.?"},
      {"\"Yes.\"", "\"Yes.\""},
      {"He said, hello.\"", "He said, hello."},  // a quote it made up
      {"twenty five dollars", "$25."},
  });
}

}  // namespace
}  // namespace velmora
