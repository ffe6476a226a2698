// SPDX-License-Identifier: GPL-3.0-or-later
#include "ravelio/ftdi_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/row_name.h"
#include "ravelio/message_words.h"

namespace ravelio {
namespace {

// A fake libftdi1 over a list of fake USB devices; each device records what was done to it.
struct FakeDevice {
  // The defaults put a board at /dev/bus/usb/001/004. The refusal rows leave bus and address
  // mostly as they are and expect that path in their messages, so a change here breaks their
  // texts.
  int bus = 1;
  int address = 4;
  int vendor = 0x0403;
  int product = 0x6010;
  ftdi_chip_type type = TYPE_2232H;
  // Two devices left at the default share this serial number. Tests that must tell boards apart by
  // it set their own, as with "FT9" for the stranger put in at the same port.
  std::string serial = "FT1";
  bool serialReadable = true;
  // A negative value is returned by openDevice before the context is marked open, so a refused
  // channel needs no close; 0 lets the open succeed.
  int openResult[2] = {0, 0};      // per channel, A then B
  std::string drivers[2];          // the kernel driver on each interface before it is opened
  std::optional<Refusal> refusal;  // why this process may not open the node
  std::vector<Holder> holders;
  // One result serves both channels. It is returned after the call is noted in bitmodes, so a
  // refused mode still shows up there.
  int bitmodeResult = 0;
  // A write replaces this with its last byte, so a later pin read gives what was written. A test
  // may preset it to show lines that were already lit when the board was opened.
  unsigned char pinsA = 0x00;
  // All pins high is the switch at rest: with 0xFF the status at 0x379 is 0x7F, its top bit clear.
  unsigned char pinsB = 0xFF;
  // When false, the device is left out of the device list, the driver query and both port lookups,
  // a new open returns -4, and handles opened before count as dead.
  bool present = true;  // in the device list, and answering
  std::string port;     // the USB port path, "" where /sys tells none
  // Raising this while present stays true is a quick unplug and replug: the device is listed as
  // before, but a handle opened at plug 0 is dead once plugs is 1.
  int plugs = 0;        // how often it was put back: a handle of an earlier plug is dead
  int readsA = 0;       // pin reads of channel A

  // Counts rather than flags, so a channel opened twice shows as 2 and one closed too often as -1.
  int open[2] = {0, 0};                            // channels open now
  std::vector<std::pair<int, int>> bitmodes[2];    // (outputs, mode) set on each channel
  // One entry per call, not one flat row of bytes, so a test can tell two writes of one byte from
  // one write of two.
  std::vector<std::vector<unsigned char>> writes;  // each write to channel A
  std::vector<int> closed;                         // channels in the order they were closed
};

// What the fake knows of one ftdi_context, kept beside it in FakeLibrary::contexts because the
// real struct has no room for it. The device pointer leads into FakeLibrary::devices, so that
// vector must not reallocate while a context is in use.
struct FakeContext {
  int channel = 0;
  FakeDevice* device = nullptr;
  bool open = false;
  libusb_context* lender = nullptr;  // whose device list the open device came from
  int plug = 0;                      // the device's plugs when it was opened
  // Needs a context that was opened at least once, since device is null before that. Closing
  // leaves device set, so the answer still works afterwards.
  bool Dead() const { return !device->present || plug != device->plugs; }
};

// The whole state behind kFakeCalls. Tests arrange devices and the clock here, let the backend
// run, and then check what it left: contexts still in the map were not freed, and lists tells how
// often the USB bus was searched.
struct FakeLibrary {
  bool newFails = false;
  std::vector<FakeDevice> devices;
  std::map<ftdi_context*, FakeContext> contexts;
  // Backs the array that getDeviceList hands out. The next listing clears and refills it, so an
  // array from an earlier listing must not be used after that; the device pointers in it stay
  // good.
  std::vector<libusb_device*> list;
  libusb_context* lister = nullptr;  // the libusb that made the last list
  int lists = 0;
  // The backend's clock in milliseconds. It moves when a test sets it, so the once-a-second rules
  // are checked to the millisecond without waiting.
  int64_t now = 0;

  // Looks up with find, since operator[] would quietly make an entry for a pointer that was freed
  // or never made and hide the mistake. The static entry is there to have something to return a
  // reference to once the failure is recorded.
  FakeContext& Of(ftdi_context* context) {
    auto found = contexts.find(context);
    if (found == contexts.end()) {
      ADD_FAILURE() << "a context the library never made";
      static FakeContext none;
      return none;
    }
    return found->second;
  }
  // Finds a device by the text of its node, padded to three digits as Linux writes it: bus 1,
  // address 4 is "/dev/bus/usb/001/004". The result is null when no device has that node, and the
  // callers turn this into no holders or no refusal.
  FakeDevice* At(const std::string& node) {
    for (FakeDevice& device : devices) {
      char text[32];
      std::snprintf(text, sizeof text, "/dev/bus/usb/%03d/%03d", device.bus, device.address);
      if (node == text) return &device;
    }
    return nullptr;
  }
};

// The callbacks in kFakeCalls capture nothing, as plain function pointers require, so they reach
// the current test's library through this global. SetUp sets it and TearDown clears it; a call to
// the fake outside that span would go through a null pointer.
FakeLibrary* fake = nullptr;

// libusb_device is opaque to its users, so the fake hands out the address of a FakeDevice under
// that type and turns it back here. It holds only for pointers that came from the fake's own
// device list.
FakeDevice& DeviceOf(libusb_device* device) {
  return *reinterpret_cast<FakeDevice*>(device);
}

// The entries are matched to FtdiCalls by position, so a member added or moved there must be added
// or moved here too. Two entries of the same type, such as bus number and device address, would
// compile just as well when swapped.
const FtdiCalls kFakeCalls = {
    []() -> ftdi_context* {
      // Fails before anything is entered in contexts, so the backend has nothing to free on this
      // path.
      if (fake->newFails) return nullptr;
      // The braces zero the struct, so the detach mode that the open callback checks can't be
      // there by chance: the backend must have set it.
      auto* context = new ftdi_context{};
      // Each context has a libusb of its own, as ftdi_new makes one.
      context->usb_ctx = reinterpret_cast<libusb_context*>(context);
      fake->contexts[context] = {};
      return context;
    },
    [](ftdi_context* context) {
      // Closing has to come before freeing, here and for other contexts too. If channel B was
      // opened on a device from A's list, then B's entry has A's usb_ctx as its lender, and
      // freeing A while B is open trips the loop below.
      EXPECT_FALSE(fake->Of(context).open) << "freed while open";
      for (const auto& [other, state] : fake->contexts) {
        EXPECT_FALSE(state.open && state.lender == context->usb_ctx)
            << "libusb freed under a channel opened on one of its devices";
      }
      // The entry goes before the memory does, so a later call with the same pointer is caught by
      // Of unless the address has been given to a new context.
      fake->contexts.erase(context);
      delete context;
    },
    [](ftdi_context* context, ftdi_interface channel) {
      // The channel is fixed by the time of the open: the open callback uses it to choose the
      // result, the count and the pins, so changing it later would close a different channel from
      // the one opened.
      EXPECT_FALSE(fake->Of(context).open) << "the channel changed on an open context";
      fake->Of(context).channel = channel == INTERFACE_B ? 1 : 0;
      return 0;
    },
    [](ftdi_context* context, libusb_device* device) {
      FakeContext& c = fake->Of(context);
      FakeDevice& d = DeviceOf(device);
      EXPECT_EQ(context->module_detach_mode, AUTO_DETACH_REATACH_SIO_MODULE)
          << "ftdi_sio would not get the channel back";
      // Both failure paths return before the context is touched, so it stays closed and may be
      // freed straight away.
      if (!d.present) return -4;
      if (d.openResult[c.channel] < 0) return d.openResult[c.channel];
      c.device = &d;
      c.open = true;
      // The lender is whoever made the latest list, not this context, since one listing may serve
      // the opens of both channels. This is what the check in freeContext compares with usb_ctx.
      c.lender = fake->lister;
      // Remembers which plug this handle belongs to; Dead compares it with the device's count from
      // then on.
      c.plug = d.plugs;
      ++d.open[c.channel];
      context->type = d.type;
      return 0;
    },
    [](ftdi_context* context) {
      // There is no check for a dead handle here: an unplugged board's channels must still be
      // closed, and the tests count on open falling back to 0 after the board has gone.
      FakeContext& c = fake->Of(context);
      EXPECT_TRUE(c.open) << "closed twice";
      c.open = false;
      --c.device->open[c.channel];
      c.device->closed.push_back(c.channel);
      return 0;
    },
    [](ftdi_context* context, unsigned char outputs, unsigned char mode) {
      FakeContext& c = fake->Of(context);
      EXPECT_TRUE(c.open);
      // A dead handle fails before the call is noted, so bitmodes holds only modes that reached
      // the board.
      if (c.Dead()) return -1;
      c.device->bitmodes[c.channel].emplace_back(outputs, mode);
      return c.device->bitmodeResult;
    },
    [](ftdi_context* context, unsigned char* pins) {
      FakeContext& c = fake->Of(context);
      EXPECT_TRUE(c.open);
      // Counted before the check for a dead handle, so the read that discovers a replugged board
      // is included. The test that expects three reads relies on this order.
      if (c.channel == 0) ++c.device->readsA;
      if (c.Dead()) return -1;
      *pins = c.channel == 0 ? c.device->pinsA : c.device->pinsB;
      return 0;
    },
    [](ftdi_context* context, const unsigned char* data, int size) {
      FakeContext& c = fake->Of(context);
      EXPECT_TRUE(c.open);
      EXPECT_EQ(c.channel, 0) << "a write to the status channel";
      if (c.Dead()) return -1;
      c.device->writes.emplace_back(data, data + size);
      // The data pins keep the last byte of a write: {0x01, 0x3C} would leave 0x3C. The size must
      // be at least 1, or the index falls before the buffer.
      c.device->pinsA = data[size - 1];
      return size;
    },
    [](ftdi_context* context, libusb_device* device, char*, int, char*, int, char* serial,
       int size) {
      // The backend is expected to read serial numbers while it chooses a board, before it opens a
      // channel on that context.
      EXPECT_FALSE(fake->Of(context).open);
      const FakeDevice& d = DeviceOf(device);
      // On failure the buffer is left untouched, so the caller must go by the result and not by
      // the text. The other two string buffers are not filled in on success either.
      if (!d.serialReadable) return -4;
      std::snprintf(serial, static_cast<size_t>(size), "%s", d.serial.c_str());
      return 0;
    },
    [](ftdi_context*) -> const char* { return "the fake says no"; },
    [](libusb_context* context, libusb_device*** list) -> ssize_t {
      ++fake->lists;
      // Remembered so that the next open can note its lender.
      fake->lister = context;
      fake->list.clear();
      for (FakeDevice& d : fake->devices) {
        // A device that is away is simply missing from the list, so the numbering of the ones
        // after it moves up, as on a real bus.
        if (d.present) fake->list.push_back(reinterpret_cast<libusb_device*>(&d));
      }
      // Taken before the closing null is added: with two devices present the result is 2 and the
      // array has three entries.
      const auto count = static_cast<ssize_t>(fake->list.size());
      fake->list.push_back(nullptr);
      *list = fake->list.data();
      return count;
    },
    [](libusb_device**, int unref) { EXPECT_EQ(unref, 1); },
    [](libusb_device* device, libusb_device_descriptor* descriptor) {
      descriptor->idVendor = static_cast<uint16_t>(DeviceOf(device).vendor);
      descriptor->idProduct = static_cast<uint16_t>(DeviceOf(device).product);
      // The release numbers that tell libftdi the chip type.
      static const std::map<ftdi_chip_type, uint16_t> kReleases = {
          {TYPE_AM, 0x0200},    {TYPE_BM, 0x0400},    {TYPE_2232C, 0x0500}, {TYPE_R, 0x0600},
          {TYPE_2232H, 0x0700}, {TYPE_4232H, 0x0800}, {TYPE_232H, 0x0900},  {TYPE_230X, 0x1000}};
      // at() throws for a chip type without a row in kReleases, so a test with a new type needs
      // its release number added there first.
      descriptor->bcdDevice = kReleases.at(DeviceOf(device).type);
      // Not zero, as zero means in USB that a device has no serial string. A test board without a
      // serial number is therefore one whose string reads as empty.
      descriptor->iSerialNumber = 3;
      return 0;
    },
    [](libusb_device* device) { return static_cast<uint8_t>(DeviceOf(device).bus); },
    [](libusb_device* device) { return static_cast<uint8_t>(DeviceOf(device).address); },
    [](int bus, int address, int interfaceNumber) -> std::string {
      for (const FakeDevice& d : fake->devices) {
        // A driver is told only while the channel is closed, as if opening had detached it. The
        // backend must therefore ask before it opens if it wants to say whom it took the channel
        // from; once closed, the driver shows again.
        if (d.bus == bus && d.address == address && d.present && d.open[interfaceNumber] == 0) {
          return d.drivers[interfaceNumber];
        }
      }
      return {};
    },
    [](const std::string& node) -> std::vector<Holder> {
      FakeDevice* d = fake->At(node);
      return d ? d->holders : std::vector<Holder>{};
    },
    [](const std::string& node) -> std::optional<Refusal> {
      FakeDevice* d = fake->At(node);
      return d ? d->refusal : std::nullopt;
    },
    [](int bus, int address) -> std::string {
      for (const FakeDevice& d : fake->devices) {
        if (d.bus == bus && d.address == address && d.present) return d.port;
      }
      return {};
    },
    [](const std::string& port) -> int {
      for (const FakeDevice& d : fake->devices) {
        // The check for an empty port matters because devices have port "" by default: without it
        // a search for "" would find the first present device instead of none.
        if (!port.empty() && d.port == port && d.present) return d.address;
      }
      return 0;
    },
    []() { return fake->now; },
};

std::vector<std::string> told;

// The messages land in the global told, because these callbacks capture nothing. SetUp empties it,
// so counts such as told.size() start from 0 in each test.
const Host kHost = {[](const std::string& message) { told.push_back(message); }, [] {}};

// Gives each test a fresh fake library, and checks at its end that the backend freed what it made.
// Devices are added first, then Make opens one, and the test plays with the device through the
// reference it got from Add.
class FtdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &library_;
    told.clear();
    // Room for eight. A ninth device would move the others and leave the references held by tests,
    // and the pointers held by contexts, pointing at freed memory.
    library_.devices.reserve(8);  // references to the devices stay valid
  }
  void TearDown() override {
    // A backend held in a local of the test body is destroyed before TearDown runs, so by now its
    // contexts must be gone. One kept in a fixture member or a global would still be alive here
    // and fail this.
    EXPECT_TRUE(library_.contexts.empty()) << "contexts left behind";
    fake = nullptr;
  }

  // The returned reference is meant to be kept: a test goes on to change the device while the
  // backend has it open, to unplug it or to move its pins.
  FakeDevice& Add(int bus, int address, int product = 0x6010, ftdi_chip_type type = TYPE_2232H) {
    FakeDevice device;
    device.bus = bus;
    device.address = address;
    device.product = product;
    device.type = type;
    library_.devices.push_back(device);
    return library_.devices.back();
  }

  // An empty setting lets the backend choose the board itself. When the result is null, error_ has
  // the reason; it is cleared first so that an earlier message can't be taken for this one.
  std::unique_ptr<Backend> Make(const std::string& setting = "") {
    error_.clear();
    return MakeFtdiBackend(kFakeCalls, kHost, setting, error_);
  }

  FakeLibrary library_;
  std::string error_;
};

using Kind = BoardChoice::Kind;

// One setting and what it parses to. The fields after valid are compared for valid rows alone; the
// refused rows just fill them with zeros.
struct ChoiceRow {
  const char* name;
  const char* text;
  bool valid;
  Kind kind;
  int vendor, product;
  unsigned index;
  const char* serial;
  int bus, address;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name where it would
// otherwise dump the struct's bytes. The other row types have one for the same reason.
void PrintTo(const ChoiceRow& row, std::ostream* out) {
  *out << row.name;
}

class BoardChoiceTest : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(BoardChoiceTest, ReadsTheFormsLibftdiTakes) {
  const ChoiceRow& row = GetParam();
  BoardChoice choice;
  std::string error;
  ASSERT_EQ(ParseBoardChoice(row.text, choice, error), row.valid) << error;
  if (!row.valid) {
    // The message quotes the setting as ShownSetting gives it, not as it was typed, so the
    // expected text has to go through the same function.
    EXPECT_NE(error.find(std::string("RAVELIO_FTDI=") + ShownSetting(row.text)), std::string::npos)
        << error;
    EXPECT_NE(error.find("d:BUS/DEVICE"), std::string::npos) << "the message shows the forms";
    return;
  }
  EXPECT_EQ(choice.kind, row.kind);
  EXPECT_EQ(choice.vendor, row.vendor);
  EXPECT_EQ(choice.product, row.product);
  EXPECT_EQ(choice.index, row.index);
  EXPECT_EQ(choice.serial, row.serial);
  EXPECT_EQ(choice.bus, row.bus);
  EXPECT_EQ(choice.address, row.address);
}

// Ids are hexadecimal with or without 0x, while the index, bus and device are decimal: "d:010/012"
// is 10 and 12, not octal 8 and 10. A serial form with two more colons splits, so
// "s:0x0403:0x6014:A9" has ids and the serial A9, but "s:ab:cd" is the serial "ab:cd" whole.
INSTANTIATE_TEST_SUITE_P(
    Rows, BoardChoiceTest,
    ::testing::Values(
        ChoiceRow{"UnsetTakesAny", "", true, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"HexIds", "i:0x0403:0x6010", true, Kind::kIds, 0x403, 0x6010, 0, "", 0, 0},
        // lsusb's "ID 0403:6010": hexadecimal without 0x.
        ChoiceRow{"IdsAsLsusbShowsThem", "i:0403:6010", true, Kind::kIds, 0x403, 0x6010, 0, "", 0,
                  0},
        ChoiceRow{"IdsWithIndex", "i:0403:6001:2", true, Kind::kIds, 0x403, 0x6001, 2, "", 0, 0},
        ChoiceRow{"IdsInUpperCase", "i:0X0403:6A1F", true, Kind::kIds, 0x403, 0x6A1F, 0, "", 0, 0},
        ChoiceRow{"SpacesAroundTheWholeAndItsParts", " \ti: 0403 : 6010 \t", true, Kind::kIds,
                  0x403, 0x6010, 0, "", 0, 0},
        ChoiceRow{"SpacesAroundASerial", " s:FT5XYZ ", true, Kind::kSerial, 0, 0, 0, "FT5XYZ", 0,
                  0},
        ChoiceRow{"SpacesAroundBusAndDevice", " d:001/005 ", true, Kind::kBusAddress, 0, 0, 0, "",
                  1, 5},
        ChoiceRow{"BlankIsUnset", "  ", true, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"IndexIsDecimal", "i:0403:6010:0x1", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"NegativeId", "i:-1:6010", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"SerialAlone", "s:FT5XYZ", true, Kind::kSerial, 0, 0, 0, "FT5XYZ", 0, 0},
        ChoiceRow{"SerialWithIds", "s:0x0403:0x6014:A9", true, Kind::kSerial, 0x403, 0x6014, 0,
                  "A9", 0, 0},
        ChoiceRow{"SerialWithColons", "s:ab:cd", true, Kind::kSerial, 0, 0, 0, "ab:cd", 0, 0},
        ChoiceRow{"BusAndDevice", "d:001/005", true, Kind::kBusAddress, 0, 0, 0, "", 1, 5},
        ChoiceRow{"BusAndDeviceAreDecimal", "d:010/012", true, Kind::kBusAddress, 0, 0, 0, "", 10,
                  12},
        ChoiceRow{"UnknownForm", "x:1", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"ProductMissing", "i:0x0403", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"IdTooLarge", "i:0x10403:0x6010", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"DeviceIsDecimal", "d:001/0x5", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"IdNotANumber", "i:ftdi:0x6010", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"DeviceMissing", "d:001", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"DeviceTooLarge", "d:1/300", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"EmptySerial", "s:", false, Kind::kAny, 0, 0, 0, "", 0, 0},
        ChoiceRow{"PathOfTheNode", "/dev/bus/usb/001/005", false, Kind::kAny, 0, 0, 0, "", 0, 0}),
    testing_support::RowName());

// Which of four devices a setting opens: an FT232R at 1/3 (serial A1), an FT2232H at 1/4 (B2),
// another FT2232H at 2/7 (C3) and an FT-X at 1/2, which is not of the default families.
struct PickRow {
  const char* name;
  const char* setting;
  int bus, address;  // 0: none fits
};
void PrintTo(const PickRow& row, std::ostream* out) {
  *out << row.name;
}

class FtdiPickTest : public FtdiTest, public ::testing::WithParamInterface<PickRow> {};

TEST_P(FtdiPickTest, OpensTheBoardTheSettingNames) {
  // The board outside the default families comes first in the list on purpose: the row with no
  // setting expects 1/3, which a backend that simply took the first device would miss.
  Add(1, 2, 0x6015, TYPE_230X).serial = "X0";
  Add(1, 3, 0x6001, TYPE_R).serial = "A1";
  Add(1, 4).serial = "B2";
  Add(2, 7).serial = "C3";
  std::unique_ptr<Backend> backend = Make(GetParam().setting);
  // Looks at every device and not just the chosen one, so a board opened while searching and left
  // open is caught as well.
  for (const FakeDevice& device : library_.devices) {
    const bool chosen = device.bus == GetParam().bus && device.address == GetParam().address;
    EXPECT_EQ(device.open[0], chosen ? 1 : 0) << device.bus << "/" << device.address;
  }
  if (GetParam().bus == 0) {
    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(error_.find(std::string("RAVELIO_FTDI=") + GetParam().setting + " names"),
              std::string::npos)
        << error_;
  } else {
    EXPECT_NE(backend, nullptr) << error_;
  }
}

// The index counts from 0 among the boards that fit: for 0403:6010 these are 1/4 and 2/7, so ":1"
// is 2/7 and ":2" finds none. X0 sits on the board at 1/2, which a bare serial doesn't reach but
// its bus and device number does.
INSTANTIATE_TEST_SUITE_P(Rows, FtdiPickTest,
                         ::testing::Values(PickRow{"DefaultIsTheFirstOfTheFamilies", "", 1, 3},
                                           PickRow{"Ids", "i:0x0403:0x6010", 1, 4},
                                           PickRow{"IdsAsLsusbShowsThem", "i:0403:6010", 1, 4},
                                           PickRow{"IdsAndIndex", "i:0x0403:0x6010:1", 2, 7},
                                           PickRow{"IndexPastTheLast", "i:0x0403:0x6010:2", 0, 0},
                                           PickRow{"Serial", "s:C3", 2, 7},
                                           PickRow{"SerialWithIds", "s:0x0403:0x6001:A1", 1, 3},
                                           PickRow{"SerialOfAnotherProduct", "s:0x0403:0x6001:B2",
                                                   0, 0},
                                           PickRow{"SerialOutsideTheFamilies", "s:X0", 0, 0},
                                           PickRow{"BusAndDevice", "d:2/7", 2, 7},
                                           PickRow{"AnyDeviceByItsPlace", "d:001/002", 1, 2},
                                           PickRow{"NoSuchPlace", "d:3/1", 0, 0}),
                         testing_support::RowName());

TEST_F(FtdiTest, TwoChannelsAreTheDataAndStatusLines) {
  FakeDevice& board = Add(1, 4);
  // Set before the board is opened, so the value expected below can come only from reading the
  // pins, not from a byte the backend wrote.
  board.pinsA = 0x81;
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_EQ(board.open[0], 1);
  EXPECT_EQ(board.open[1], 1);
  using Modes = std::vector<std::pair<int, int>>;
  // Compares the whole list, so a second mode change during setup would fail too, not only a wrong
  // one.
  EXPECT_EQ(board.bitmodes[0], (Modes{{0xFF, BITMODE_BITBANG}})) << "A: eight outputs";
  EXPECT_EQ(board.bitmodes[1], (Modes{{0x00, BITMODE_BITBANG}})) << "B: eight inputs";
  EXPECT_EQ(backend->In(0x378), 0x81) << "the data lines as they were found";

  // Each data address of the printer-port table is the one board; one byte, one write.
  const std::vector<std::pair<uint16_t, uint8_t>> outs = {
      {0x378, 0x00}, {0x278, 0xFF}, {0x3BC, 0x5A}, {0x40, 0xA5}, {0x378, 0xA5}};
  // Five calls to four different addresses must give five one-byte writes in the same order. The
  // last two carry the same byte, 0xA5, and still count as two: a repeated value is not dropped.
  for (const auto& [address, value] : outs) backend->Out(address, value);
  std::vector<std::vector<unsigned char>> expected;
  for (const auto& out : outs) expected.push_back({out.second});
  EXPECT_EQ(board.writes, expected);
  EXPECT_EQ(backend->In(0x278), 0xA5) << "the last byte written";

  // Status ports and addresses outside the table take nothing.
  for (const uint16_t address : {0x379, 0x42, 0x37A, 0x1D0, 0x41}) backend->Out(address, 0x33);
  // Compared with the count from before the loop, so a single byte let through from a status,
  // control or unknown address would show.
  EXPECT_EQ(board.writes.size(), outs.size());
  EXPECT_EQ(backend->In(0x37A), 0);
  EXPECT_EQ(backend->In(0x1D0), 0);
}

struct StatusRow {
  const char* name;
  uint16_t address;
  unsigned char pins;
  uint8_t status;
};
void PrintTo(const StatusRow& row, std::ostream* out) {
  *out << row.name;
}

class FtdiStatusTest : public FtdiTest, public ::testing::WithParamInterface<StatusRow> {};

// The switch pulls its pin low but is reported as a set bit, so one bit is turned over and the
// rest pass: at 0x379 it is bit 7, and 0xA5 becomes 0x25. At 0x42 it is bit 2, so 0xFF becomes
// 0xFB and 0xFB becomes 0xFF.
TEST_P(FtdiStatusTest, ChannelBReadsAsAStatusRegister) {
  Add(1, 4).pinsB = GetParam().pins;
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_EQ(backend->In(GetParam().address), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Rows, FtdiStatusTest,
                         ::testing::Values(StatusRow{"SwitchOpenPinHigh", 0x379, 0xFF, 0x7F},
                                           StatusRow{"SwitchPressedPinLow", 0x379, 0x7F, 0xFF},
                                           StatusRow{"OtherPinsAsTheyAre", 0x379, 0xA5, 0x25},
                                           StatusRow{"SecondPort", 0x279, 0x00, 0x80},
                                           StatusRow{"ThirdPort", 0x3BD, 0x7F, 0xFF},
                                           StatusRow{"Pc98SwitchIsBit2", 0x42, 0xFF, 0xFB},
                                           StatusRow{"Pc98SwitchPressed", 0x42, 0xFB, 0xFF}),
                         testing_support::RowName());

TEST_F(FtdiTest, OneChannelDrivesDataAloneAndSaysOnceThatNoSwitchIsRead) {
  FakeDevice& board = Add(1, 3, 0x6001, TYPE_R);
  board.pinsB = 0x00;  // would read as every status bit set, were there a channel B
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  EXPECT_EQ(board.open[1], 0);
  EXPECT_EQ(library_.contexts.size(), 1u) << "one context for one channel";
  backend->Out(0x378, 0x3C);
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x3C}}));
  // Capturing starts after the data write and before the first status read, since it is the status
  // read that brings out the notice.
  testing::internal::CaptureStderr();
  const uint16_t first = backend->In(0x379);
  const uint16_t second = backend->In(0x42);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_NE(said.find("FT232R"), std::string::npos) << said;
  EXPECT_NE(said.find("one channel"), std::string::npos) << said;
  // The first line break is also the last character, so exactly one line was said for two reads at
  // different addresses. An empty text would pass this as well, as npos equals 0 - 1, which is why
  // the two searches above are needed.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
}

TEST_F(FtdiTest, TakesTheChannelsFromFtdiSioAndGivesThemBack) {
  FakeDevice& board = Add(1, 4);
  // Set before Make, as the fake tells a driver only until the channel is opened.
  board.drivers[0] = board.drivers[1] = "ftdi_sio";
  testing::internal::CaptureStderr();
  std::unique_ptr<Backend> backend = Make();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(backend) << error_;
  EXPECT_NE(said.find("channels A and B of the FT2232H at /dev/bus/usb/001/004"), std::string::npos)
      << said;
  EXPECT_NE(said.find("ftdi_sio"), std::string::npos) << said;
  // Destroying the backend is what gives the channels back. The board's records belong to the
  // fixture and outlive it, so they can be read afterwards.
  backend.reset();
  // Serial mode again, then released (which gives them back), B before A: A's libusb owns the
  // device.
  EXPECT_EQ(board.bitmodes[0].back(), std::make_pair(0, static_cast<int>(BITMODE_RESET)));
  EXPECT_EQ(board.bitmodes[1].back(), std::make_pair(0, static_cast<int>(BITMODE_RESET)));
  EXPECT_EQ(board.closed, (std::vector<int>{1, 0}));
}

TEST_F(FtdiTest, SaysNothingOfDriversWhereNoneWasBound) {
  Add(1, 4);
  testing::internal::CaptureStderr();
  std::unique_ptr<Backend> backend = Make();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(backend) << error_;
}

// Every way the board cannot be had; each leaves nothing open.
struct RefusalRow {
  // arrange is a plain function pointer, so the lambdas in the rows can't capture and get the
  // library as an argument. The parts in said must all occur in the message, but their order is
  // not checked.
  const char* name;
  void (*arrange)(FakeLibrary& library);
  const char* setting;
  std::vector<std::string> said;
};
void PrintTo(const RefusalRow& row, std::ostream* out) {
  *out << row.name;
}

class FtdiRefusalTest : public FtdiTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(FtdiRefusalTest, RefusesWithAClearMessage) {
  GetParam().arrange(library_);
  EXPECT_EQ(Make(GetParam().setting), nullptr);
  // rfind from position 0 can match only at the very start, so this tests the prefix and not just
  // that the words occur somewhere.
  EXPECT_EQ(error_.rfind("RAVELIO_BACKEND=ftdi: ", 0), 0u) << error_;
  for (const std::string& part : GetParam().said) {
    EXPECT_NE(error_.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error_;
  }
  // Matters most where channel B or the bit-bang mode is refused: channel A is open by then and
  // has to be closed on the way out.
  for (const FakeDevice& device : library_.devices) {
    EXPECT_EQ(device.open[0] + device.open[1], 0) << "a refused board stays open";
  }
}

// Like FtdiTest::Add, but usable from the rows' lambdas, which have a FakeLibrary and no fixture.
// The reference holds because SetUp reserved the room.
FakeDevice& Board(FakeLibrary& library, int product = 0x6010, ftdi_chip_type type = TYPE_2232H) {
  FakeDevice device;
  device.product = product;
  device.type = type;
  library.devices.push_back(device);
  return library.devices.back();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FtdiRefusalTest,
    ::testing::Values(
        RefusalRow{"NoBoard",
                   [](FakeLibrary& l) { Board(l).vendor = 0x1234; },
                   "",
                   {"no FTDI board is plugged in", "0403:6010 (FT2232C/D or FT2232H)", "lsusb"}},
        RefusalRow{"OnlyABoardOfAnotherFamily",
                   [](FakeLibrary& l) { Board(l, 0x6015, TYPE_230X).address = 9; },
                   "",
                   {"no FTDI board", "0403:6015) at /dev/bus/usb/001/009", "d:BUS/DEVICE"}},
        RefusalRow{"LibusbDoesNotStart",
                   [](FakeLibrary& l) { l.newFails = true; },
                   "",
                   {"cannot start libusb"}},
        RefusalRow{
            "NoRights",
            [](FakeLibrary& l) {
              FakeDevice& d = Board(l);
              d.openResult[0] = -4;
              // The second field is empty: no group would let the user in. The message is then
              // expected to explain the udev rule, while the next row, which has group advice,
              // expects that advice instead.
              d.refusal = Refusal{"/dev/bus/usb/001/004 is root:root 0664: root may open it", ""};
            },
            "",
            {"channel A of the FT2232H (0403:6010) at /dev/bus/usb/001/004",
             "root:root 0664: root may open it", "70-orvald-ftdi.rules", "/usr/lib/udev/rules.d",
             "udevadm control --reload", "plug it in again"}},
        // A node that a rule of the user's own gave to a group: joining it lets the user in.
        RefusalRow{"GroupNodeSaysJoinTheGroup",
                   [](FakeLibrary& l) {
                     FakeDevice& d = Board(l);
                     d.openResult[0] = -4;
                     d.refusal = Refusal{"/dev/bus/usb/001/004 is root:plugdev 0660",
                                         "Join the group (sudo adduser $USER plugdev)"};
                   },
                   "",
                   {"root:plugdev 0660. Join the group (sudo adduser $USER plugdev)"}},
        RefusalRow{"HeldByAnotherProgram",
                   [](FakeLibrary& l) {
                     FakeDevice& d = Board(l);
                     d.openResult[0] = -5;
                     // With a holder known, the message gives its pid and name. In the next row
                     // "usbfs" is on the interface but the holder list is empty, and this must be
                     // told as a program of another user.
                     d.holders = {{1234, "minicom"}};
                     d.drivers[0] = "usbfs";
                   },
                   "",
                   {"channel A", "held by another program (1234 (minicom))", "end that program"}},
        RefusalRow{"ChannelBHeldByAnotherUser",
                   [](FakeLibrary& l) {
                     FakeDevice& d = Board(l);
                     // Only B fails, so A has been opened by the time the refusal is found; the
                     // test then sees whether it was closed again.
                     d.openResult[1] = -5;
                     d.drivers[1] = "usbfs";
                   },
                   "",
                   {"channel B of", "held by another program (of another user)"}},
        RefusalRow{"HeldByADriverThatStays",
                   [](FakeLibrary& l) {
                     FakeDevice& d = Board(l);
                     d.openResult[0] = -5;
                     d.drivers[0] = "ftdi_sio";
                   },
                   "",
                   {"held by the kernel's ftdi_sio driver", "the fake says no"}},
        RefusalRow{"OtherOpenFailure",
                   [](FakeLibrary& l) { Board(l).openResult[0] = -6; },
                   "",
                   {"cannot be opened: the fake says no (libftdi error -6)"}},
        RefusalRow{"ChipWithoutBitBang",
                   [](FakeLibrary& l) { Board(l, 0x6001, TYPE_AM); },
                   "",
                   {"FT8U232AM", "no bit-bang mode"}},
        RefusalRow{"BitBangRefused",
                   [](FakeLibrary& l) { Board(l).bitmodeResult = -1; },
                   "",
                   {"channel A of the FT2232H at /dev/bus/usb/001/004", "bit-bang"}},
        RefusalRow{
            "SerialUnreadable",
            [](FakeLibrary& l) {
              FakeDevice& d = Board(l);
              // The board can't be ruled in or out by its serial number, so the refusal must name
              // the node and the reason, not just say that no board has FT1.
              d.serialReadable = false;
              d.refusal = Refusal{"no rights", ""};
            },
            "s:FT1",
            {"names", "/dev/bus/usb/001/004: its serial number cannot be read", "no rights"}},
        RefusalRow{"NoBoardOfTheIdsSaysWhatWasRead",
                   [](FakeLibrary& l) { Board(l); },
                   "i:0403:6011",
                   {"RAVELIO_FTDI=i:0403:6011 names (vendor 0x0403, product 0x6011;"}},
        RefusalRow{"ASettingIsEchoedOnOneShortLine",
                   [](FakeLibrary& l) { Board(l); },
                   "s:\x1b[2J\nFT1",
                   {"RAVELIO_FTDI=s:\\x1B[2J\\nFT1 names (serial \\x1B[2J\\nFT1;"}},
        RefusalRow{"BadSetting",
                   [](FakeLibrary& l) { Board(l); },
                   "i:0403",
                   {"RAVELIO_FTDI=i:0403 names no board"}}),
    testing_support::RowName());

TEST_F(FtdiTest, AnUnpluggedBoardIsToldOnceAndTakenAgainWhenItIsBack) {
  FakeDevice& board = Add(1, 4);
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  backend->Out(0x378, 0x01);
  board.present = false;
  library_.now = 5000;
  backend->Out(0x378, 0x02);  // fails: the board is gone
  ASSERT_EQ(told.size(), 1u);
  const std::string& message = told.front();
  // The message is to be two lines: this finds the break after the summary, and the check after it
  // makes sure there is no second one.
  const size_t newline = message.find('\n');
  ASSERT_NE(newline, std::string::npos) << message;
  EXPECT_EQ(message.substr(0, newline), "USB ボードを使えません。") << "the row's summary first";
  EXPECT_EQ(message.find('\n', newline + 1), std::string::npos) << "two lines: " << message;
  EXPECT_NE(message.find("went away"), std::string::npos) << message;
  EXPECT_NE(message.find("the FT2232H at /dev/bus/usb/001/004"), std::string::npos) << message;
  EXPECT_EQ(board.open[0] + board.open[1], 0) << "the dead handles are closed";

  // Unplugged: calls do nothing, read 0, ask the library nothing and tell nothing more.
  const int lists = library_.lists;
  backend->Out(0x378, 0x03);
  EXPECT_EQ(backend->In(0x379), 0);
  EXPECT_EQ(backend->In(0x378), 0);
  // The board was lost at 5000, so this is 999 ms later and too early for a look. At 6000 one is
  // due, and at 6500 just 500 ms have passed since it, which makes one new listing in all.
  library_.now = 5999;
  backend->Out(0x378, 0x04);
  EXPECT_EQ(library_.lists, lists) << "looked for again before a second passed";
  // Looked for once a second while it is away.
  library_.now = 6000;
  backend->Out(0x378, 0x05);
  library_.now = 6500;
  backend->Out(0x378, 0x06);
  EXPECT_EQ(library_.lists, lists + 1);
  EXPECT_EQ(told.size(), 1u);

  // Plugged in again, at a new address: the next call takes it and puts back the last byte.
  board.present = true;
  // The serial number is unchanged, so this is the same board at a new device number. The clock
  // moves to 7000, a full second after the look at 6000, so the next call may search.
  board.address = 9;
  board.writes.clear();
  library_.now = 7000;
  testing::internal::CaptureStderr();
  backend->Out(0x378, 0x07);
  const std::string said = testing::internal::GetCapturedStderr();
  // One write and not two: the byte of the call that takes the board back is the last byte, so it
  // is not put out twice, and the bytes 0x03 to 0x06 sent while it was away are not replayed.
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x07}}));
  EXPECT_NE(said.find("/dev/bus/usb/001/009 is back"), std::string::npos) << said;
  board.pinsB = 0x7F;
  EXPECT_EQ(backend->In(0x379), 0xFF) << "channel B serves again";
  EXPECT_EQ(told.size(), 1u);

  // Gone again, found by a read this time: one more message.
  board.present = false;
  library_.now = 9000;
  EXPECT_EQ(backend->In(0x379), 0);
  // The count of messages goes up again because the board had been back in between; it is one
  // message per loss, not one per run.
  EXPECT_EQ(told.size(), 2u);
  EXPECT_NE(told.back().find("channel B's pins cannot be read"), std::string::npos) << told.back();
  // Taken again by a read: the lamps get the last byte back.
  board.present = true;
  board.writes.clear();
  library_.now = 10000;
  testing::internal::CaptureStderr();
  EXPECT_EQ(backend->In(0x379), 0xFF);
  testing::internal::GetCapturedStderr();
  // Nothing was written in this round, so the 0x07 comes from what the backend remembered from the
  // call at 7000.
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x07}}));
}

// Linux gives a board put back a new device number: one named by its old number is found again
// at its USB port, and no other board is taken for it.
TEST_F(FtdiTest, ABoardNamedByItsDeviceNumberIsFoundAgainAtItsPort) {
  FakeDevice& board = Add(1, 4);
  board.port = "1-1.2";
  board.serial = "";  // a board without a serial number
  // Same ids and no serial number either, so the port is the one thing that tells the two boards
  // apart.
  FakeDevice& other = Add(1, 6);
  other.port = "1-1.3";
  other.serial = "";
  std::unique_ptr<Backend> backend = Make("d:001/004");
  ASSERT_TRUE(backend) << error_;
  board.present = false;
  library_.now = 1000;
  backend->Out(0x378, 0x11);
  ASSERT_EQ(told.size(), 1u);
  // Unplugged: the other board, of the same ids, is not taken, though it is looked at.
  library_.now = 3000;
  backend->Out(0x378, 0x12);
  EXPECT_EQ(other.open[0], 0);
  // Put back in at the same port with the next free number: found at the next call, before the
  // once-a-second look.
  board.present = true;
  board.address = 5;
  ++board.plugs;
  board.writes.clear();
  // Just 100 ms after the look at 3000, so a search by the clock alone would not be due until
  // 4000. The lookup of the device at port 1-1.2 is what can find it sooner.
  library_.now = 3100;
  testing::internal::CaptureStderr();
  backend->Out(0x378, 0x13);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x13}}));
  EXPECT_NE(said.find("/dev/bus/usb/001/005 is back"), std::string::npos) << said;
  EXPECT_EQ(other.open[0], 0);
  EXPECT_EQ(told.size(), 1u);
}

// The weakest case: the setting names device 4, which the board no longer has, and there is
// neither port nor serial number to go by, so vendor and product must be enough.
TEST_F(FtdiTest, WithoutPortOrSerialABoardOfItsIdsIsTakenAgain) {
  FakeDevice& board = Add(1, 4);
  board.serial = "";  // and no port path: /sys is not there
  std::unique_ptr<Backend> backend = Make("d:1/4");
  ASSERT_TRUE(backend) << error_;
  board.present = false;
  backend->Out(0x378, 0x11);
  board.present = true;
  board.address = 5;
  ++board.plugs;
  board.writes.clear();
  library_.now = 2000;
  testing::internal::CaptureStderr();
  backend->Out(0x378, 0x12);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x12}}));
}

TEST_F(FtdiTest, AnotherBoardPutInAtThePortIsNotTheBoard) {
  FakeDevice& board = Add(1, 4);
  board.port = "1-1.2";
  std::unique_ptr<Backend> backend = Make("d:1/4");
  ASSERT_TRUE(backend) << error_;
  board.present = false;
  backend->Out(0x378, 0x11);
  FakeDevice& stranger = Add(1, 7);
  stranger.port = "1-1.2";
  // The right port and the right ids, but FT9 is not FT1: a serial number that differs overrules
  // the port.
  stranger.serial = "FT9";
  library_.now = 2000;
  backend->Out(0x378, 0x12);
  EXPECT_EQ(stranger.open[0], 0);
  // The board itself, found by its serial number at another port.
  board.present = true;
  board.port = "1-1.4";
  board.address = 8;
  ++board.plugs;
  library_.now = 3000;
  testing::internal::CaptureStderr();
  backend->Out(0x378, 0x13);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(board.open[0], 1);
  EXPECT_EQ(stranger.open[0], 0);
}

// A board pulled out and put back while the program wrote nothing: its handle is dead. The
// write that finds so takes the board again at once and puts the byte there; nothing is lost and
// there is nothing to tell.
TEST_F(FtdiTest, AFailedWriteFindsTheBoardAgainAtOnce) {
  FakeDevice& board = Add(1, 4);
  board.port = "1-1";
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  backend->Out(0x378, 0x01);
  // present stays true, so the device is listed the whole time and only the open handle is dead.
  // The first sign of this is the write that fails.
  ++board.plugs;
  board.address = 5;
  board.writes.clear();
  // Merely 10 ms in, so the first search after a failed write can't be waiting for the
  // once-a-second limit.
  library_.now = 10;
  testing::internal::CaptureStderr();
  for (int k = 2; k < 12; ++k) backend->Out(0x378, static_cast<uint8_t>(k));
  testing::internal::GetCapturedStderr();
  std::vector<std::vector<unsigned char>> expected;
  for (int k = 2; k < 12; ++k) expected.push_back({static_cast<unsigned char>(k)});
  EXPECT_EQ(board.writes, expected);
  // The front() after the arrow is evaluated only when the check fails, that is when told has at
  // least one entry, so it is no access to an empty vector.
  EXPECT_TRUE(told.empty()) << told.front();
}

// A one-channel board's status reads reach nothing on it; a program that only watches the
// switch must still notice the board put back, asking it at most once a second.
TEST_F(FtdiTest, AOneChannelBoardReplugedWhileOnlyTheSwitchIsReadIsNoticed) {
  FakeDevice& board = Add(1, 3, 0x6001, TYPE_R);
  board.port = "1-1";
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  testing::internal::CaptureStderr();
  backend->Out(0x378, 0x5A);
  // Taken after the board was opened and written to, so the reads made in opening it the first
  // time are not counted.
  const int readsBefore = board.readsA;
  ++board.plugs;
  board.address = 9;
  board.writes.clear();
  // The switch is read every 100 ms, as lampmeter polls it.
  for (library_.now = 100; library_.now <= 2000; library_.now += 100) backend->In(0x379);
  testing::internal::GetCapturedStderr();
  // Asked at 1 s (which finds the handle dead) and at 2 s; the open between reads the pins too.
  EXPECT_EQ(board.readsA - readsBefore, 3) << "asked more or less than once a second";
  EXPECT_EQ(board.writes, (std::vector<std::vector<unsigned char>>{{0x5A}}))
      << "the lamps get their byte back once the board is taken again";
  EXPECT_EQ(board.open[0], 1);
  board.writes.clear();
  // The clock stands still here, and the hundred bytes must go straight through the new handle.
  for (int k = 0; k < 100; ++k) backend->Out(0x378, static_cast<uint8_t>(k));
  EXPECT_EQ(board.writes.size(), 100u) << "bytes written after the board was back were lost";
}

// A program's listener may call the library again from inside the message: from another
// thread here, so that a listener shut out by a lock still held fails the test instead of
// hanging it.
Backend* calledBack = nullptr;
// Kept outside the callback, because the destructor of a future from std::async waits for its
// thread: a local one would hang in the very case this test is to report.
std::future<uint16_t> readInside;
bool readInTime = false;

TEST_F(FtdiTest, TheMessageComesAfterTheCallSoThatItsListenerMayCallAgain) {
  FakeDevice& board = Add(1, 4);
  const Host host = {
      [](const std::string&) {
        readInside = std::async(std::launch::async, [] { return calledBack->In(0x379); });
        // False when the call made inside is still blocked after two seconds. The result is stored
        // and checked in the test body, once Out has returned.
        readInTime = readInside.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
      },
      [] {}};
  std::unique_ptr<Backend> backend = MakeFtdiBackend(kFakeCalls, host, "", error_);
  ASSERT_TRUE(backend) << error_;
  // Set between making the backend and losing the board: the callback uses this pointer, and no
  // message is expected before that.
  calledBack = backend.get();
  board.present = false;
  backend->Out(0x378, 1);
  EXPECT_TRUE(readInTime) << "the listener's call waited for the call that told it";
  ASSERT_TRUE(readInside.valid());
  // get() may still have to wait for the thread, but Out has returned by now, so a lock it held no
  // longer stands in the way.
  EXPECT_EQ(readInside.get(), 0) << "unplugged: the status reads 0";
}

TEST_F(FtdiTest, ABoardThatStaysAwayIsNeverAskedForItsPins) {
  FakeDevice& board = Add(1, 3, 0x6001, TYPE_R);
  std::unique_ptr<Backend> backend = Make();
  ASSERT_TRUE(backend) << error_;
  board.present = false;
  backend->Out(0x378, 1);
  ASSERT_EQ(told.size(), 1u);
  // Each round is a second after the last, so a look is due every time. None may bring a second
  // message or leave a context behind; the last check runs while the backend is still alive.
  for (int second = 1; second <= 5; ++second) {
    library_.now = second * 1000;
    backend->Out(0x378, 2);
    EXPECT_EQ(backend->In(0x379), 0);
  }
  EXPECT_EQ(told.size(), 1u);
  EXPECT_TRUE(library_.contexts.empty()) << "each look that finds nothing leaves nothing";
}

// libftdi1 is loaded only for this backend; a machine without it gets a message that names the
// package, and every routine the backend calls is bound when it is there.
TEST(FtdiLoading, AMissingLibraryIsNamedWithItsPackage) {
  // A name that no system has makes the load fail wherever the test runs, whether libftdi1 is
  // installed or not.
  std::string error;
  EXPECT_EQ(LoadFtdiCalls("libftdi1-not-here.so.2", error), nullptr);
  EXPECT_NE(error.find("libftdi1-not-here.so.2"), std::string::npos) << error;
  EXPECT_NE(error.find("libftdi1-2"), std::string::npos) << error;
}

TEST(FtdiLoading, TheSystemLibraryGivesEveryRoutine) {
  std::string error;
  const FtdiCalls* calls = SystemFtdiCalls(error);
  // A machine without libftdi1 skips the test rather than failing it, with the loader's own
  // message as the reason.
  if (!calls) GTEST_SKIP() << error;
  // The routines have different types, so they are cast to one pointer type to go through a single
  // loop. The list is kept by hand: a member added to FtdiCalls is not checked until it is added
  // here.
  for (const void* routine : {reinterpret_cast<const void*>(calls->newContext),
                              reinterpret_cast<const void*>(calls->freeContext),
                              reinterpret_cast<const void*>(calls->setInterface),
                              reinterpret_cast<const void*>(calls->openDevice),
                              reinterpret_cast<const void*>(calls->close),
                              reinterpret_cast<const void*>(calls->setBitmode),
                              reinterpret_cast<const void*>(calls->readPins),
                              reinterpret_cast<const void*>(calls->writeData),
                              reinterpret_cast<const void*>(calls->getStrings),
                              reinterpret_cast<const void*>(calls->errorString),
                              reinterpret_cast<const void*>(calls->getDeviceList),
                              reinterpret_cast<const void*>(calls->freeDeviceList),
                              reinterpret_cast<const void*>(calls->getDeviceDescriptor),
                              reinterpret_cast<const void*>(calls->getBusNumber),
                              reinterpret_cast<const void*>(calls->getDeviceAddress),
                              reinterpret_cast<const void*>(calls->kernelDriver),
                              reinterpret_cast<const void*>(calls->nodeHolders),
                              reinterpret_cast<const void*>(calls->nodeRefusal),
                              reinterpret_cast<const void*>(calls->portPath),
                              reinterpret_cast<const void*>(calls->deviceAtPort),
                              reinterpret_cast<const void*>(calls->nowMs)}) {
    EXPECT_NE(routine, nullptr);
  }
  // The same pointer must come back, so callers may hold on to the table and ask for it again
  // without loading the library twice.
  EXPECT_EQ(SystemFtdiCalls(error), calls) << "loaded once";
}

}  // namespace
}  // namespace ravelio
