// SPDX-License-Identifier: GPL-3.0-or-later
// The lab's own Firmata firmware for an ATmega328P board (an Uno): enough of the Firmata 2.5
// protocol for the port library's firmata backend, written from the protocol's description.
// It answers the version query (0xF9) and the firmware query (sysex 0x79), takes pin modes
// (0xF4: INPUT, OUTPUT, INPUT_PULLUP), digital messages (0x90 | port) and single pin values
// (0xF5), reports the ports it is asked to (0xD0 | port) whenever their inputs change, and
// after a reset (0xFF) starts over. Like a board whose boot loader waits first, it reports its
// version and name a moment after it starts.
#include <avr/interrupt.h>
#include <avr/io.h>
#include <stdint.h>
#include <util/delay.h>

#define VERSION_MAJOR 2
#define VERSION_MINOR 5
#define PINS 20  // D0-D13, A0-A5 as 14-19
#define PORTS 3

enum { kInput = 0x00, kOutput = 0x01, kInputPullup = 0x0B };

static const char kName[] = "ORVALD lab Firmata";

// ---- The serial line: 57600 baud, 8N1, received by interrupt into a ring ----

static volatile uint8_t ring[64];
static volatile uint8_t ringHead;
static uint8_t ringTail;

ISR(USART_RX_vect) {
  const uint8_t byte = UDR0;
  const uint8_t next = (uint8_t)((ringHead + 1) & 63);
  if (next != ringTail) {
    ring[ringHead] = byte;
    ringHead = next;
  }
}

static void SerialStart(void) {
  UCSR0A = _BV(U2X0);
  UBRR0 = 34;  // 16 MHz / (8 * (34 + 1)) = 57143 baud, 0.8 % under 57600
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

static int Receive(void) {
  if (ringTail == ringHead) return -1;
  const uint8_t byte = ring[ringTail];
  ringTail = (uint8_t)((ringTail + 1) & 63);
  return byte;
}

static void Send(uint8_t byte) {
  while (!(UCSR0A & _BV(UDRE0))) {
  }
  UDR0 = byte;
}

// ---- The pins: Firmata's pin n is D n on the board ----

static uint8_t mode[PINS];
static uint8_t reported[PORTS];
static int16_t lastReport[PORTS];

static volatile uint8_t* Ddr(uint8_t pin) {
  return pin < 8 ? &DDRD : pin < 14 ? &DDRB : &DDRC;
}
static volatile uint8_t* Port(uint8_t pin) {
  return pin < 8 ? &PORTD : pin < 14 ? &PORTB : &PORTC;
}
static volatile uint8_t* Input(uint8_t pin) {
  return pin < 8 ? &PIND : pin < 14 ? &PINB : &PINC;
}
static uint8_t Bit(uint8_t pin) {
  return (uint8_t)(1u << (pin < 8 ? pin : pin < 14 ? pin - 8 : pin - 14));
}

// D0 and D1 are the serial line.
static int Usable(uint8_t pin) {
  return pin >= 2 && pin < PINS;
}

static void SetMode(uint8_t pin, uint8_t newMode) {
  if (!Usable(pin)) return;
  if (newMode != kInput && newMode != kOutput && newMode != kInputPullup) return;
  mode[pin] = newMode;
  if (newMode == kOutput) {
    *Port(pin) &= (uint8_t)~Bit(pin);
    *Ddr(pin) |= Bit(pin);
  } else {
    *Ddr(pin) &= (uint8_t)~Bit(pin);
    if (newMode == kInputPullup) {
      *Port(pin) |= Bit(pin);
    } else {
      *Port(pin) &= (uint8_t)~Bit(pin);
    }
  }
}

// An output follows the value; an INPUT written high gets its pull-up, as before INPUT_PULLUP.
static void SetValue(uint8_t pin, uint8_t high) {
  if (!Usable(pin) || mode[pin] == kInputPullup) return;
  if (high) {
    *Port(pin) |= Bit(pin);
  } else {
    *Port(pin) &= (uint8_t)~Bit(pin);
  }
}

// A digital message: each AVR register of the port is written once.
static void WritePort(uint8_t port, uint8_t value) {
  uint8_t b = PORTB;
  uint8_t c = PORTC;
  uint8_t d = PORTD;
  for (uint8_t i = 0; i < 8; ++i) {
    const uint8_t pin = (uint8_t)(port * 8 + i);
    if (!Usable(pin) || mode[pin] == kInputPullup) continue;
    volatile uint8_t* reg = Port(pin);
    uint8_t* copy = reg == &PORTB ? &b : reg == &PORTC ? &c : &d;
    if (value & (1u << i)) {
      *copy |= Bit(pin);
    } else {
      *copy &= (uint8_t)~Bit(pin);
    }
  }
  PORTD = d;
  PORTB = b;
  PORTC = c;
}

static uint8_t ReadPort(uint8_t port) {
  uint8_t value = 0;
  for (uint8_t i = 0; i < 8; ++i) {
    const uint8_t pin = (uint8_t)(port * 8 + i);
    if (!Usable(pin) || mode[pin] == kOutput) continue;
    if (*Input(pin) & Bit(pin)) value |= (uint8_t)(1u << i);
  }
  return value;
}

static void ReportPort(uint8_t port) {
  const uint8_t value = ReadPort(port);
  Send((uint8_t)(0x90 | port));
  Send(value & 0x7F);
  Send(value >> 7);
  lastReport[port] = value;
}

static void ReportVersion(void) {
  Send(0xF9);
  Send(VERSION_MAJOR);
  Send(VERSION_MINOR);
}

static void ReportFirmware(void) {
  Send(0xF0);
  Send(0x79);
  Send(VERSION_MAJOR);
  Send(VERSION_MINOR);
  for (const char* c = kName; *c; ++c) {
    Send((uint8_t)(*c & 0x7F));
    Send((uint8_t)((uint8_t)*c >> 7));
  }
  Send(0xF7);
}

static void Reset(void) {
  for (uint8_t pin = 2; pin < PINS; ++pin) SetMode(pin, kInput);
  for (uint8_t port = 0; port < PORTS; ++port) {
    reported[port] = 0;
    lastReport[port] = -1;
  }
}

// ---- The messages ----

static uint8_t command;
static uint8_t data[2];
static uint8_t dataCount;
static uint8_t inSysex;
static uint8_t sysexFirst;
static uint8_t sysexLength;

static void Take(uint8_t byte) {
  if (inSysex) {
    if (byte == 0xF7) {
      inSysex = 0;
      if (sysexLength >= 1 && sysexFirst == 0x79) ReportFirmware();
    } else if (sysexLength++ == 0) {
      sysexFirst = byte;
    }
    return;
  }
  if (byte & 0x80) {
    dataCount = 0;
    command = byte;
    if (byte == 0xF0) {
      inSysex = 1;
      sysexLength = 0;
    } else if (byte == 0xF9) {
      ReportVersion();
      command = 0;
    } else if (byte == 0xFF) {
      Reset();
      command = 0;
    }
    return;
  }
  if (command == 0) return;
  data[dataCount++] = byte;
  const uint8_t kind = command < 0xF0 ? (uint8_t)(command & 0xF0) : command;
  // The report switches take one data byte; the other messages two.
  if (dataCount < ((kind == 0xC0 || kind == 0xD0) ? 1 : 2)) return;
  dataCount = 0;
  const uint8_t low = (uint8_t)(command & 0x0F);
  if (kind == 0x90 && low < PORTS) {
    WritePort(low, (uint8_t)(data[0] | (data[1] << 7)));
  } else if (kind == 0xD0 && low < PORTS) {
    reported[low] = data[0] ? 1 : 0;
    if (reported[low]) ReportPort(low);
  } else if (kind == 0xF4) {
    SetMode(data[0], data[1]);
  } else if (kind == 0xF5) {
    SetValue(data[0], data[1]);
  }
}

int main(void) {
  Reset();
  _delay_ms(1000);  // where an Uno's boot loader waits for an upload
  SerialStart();
  sei();
  ReportVersion();
  ReportFirmware();
  for (;;) {
    const int byte = Receive();
    if (byte >= 0) Take((uint8_t)byte);
    for (uint8_t port = 0; port < PORTS; ++port) {
      if (reported[port] && ReadPort(port) != lastReport[port]) ReportPort(port);
    }
  }
}
