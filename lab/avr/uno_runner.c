// SPDX-License-Identifier: GPL-3.0-or-later
// An Arduino Uno for the lab: simavr's ATmega328P at 16 MHz running a firmware image (Intel hex),
// its UART0 on a pseudo-terminal of its own, as a board's USB serial port.
//
// Usage: uno_runner [--no-reset] FIRMWARE.hex
// Prints "pty PATH" first, then "lamps XX" (hex) whenever the pins D8 to D15 (PB0-PB5, PC0, PC1)
// driven high change. Reads "press" and "release" for a switch between D2 (PD2) and ground;
// released, the pin floats and reads its pull-up, or low without one. Ends at the end of its input.
// Like an Uno, the chip resets whenever a program opens the port (--no-reset: a board that does
// not), and what it sends while no program has the port open is lost.
#include <avr_ioport.h>
#include <avr_uart.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_hex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int master = -1;
static int portOpen = 0;
static int uartReady = 1;  // the UART's input FIFO has room (XON)

static void FromUart(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)param;
  const uint8_t byte = (uint8_t)value;
  if (portOpen && write(master, &byte, 1) != 1) portOpen = 0;
}

static void Xon(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)value;
  (void)param;
  uartReady = 1;
}

static void Xoff(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)value;
  (void)param;
  uartReady = 0;
}

static int lampsChanged = 1;

static void PinsChanged(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)value;
  (void)param;
  lampsChanged = 1;
}

static avr_ioport_state_t State(avr_t* avr, char port) {
  avr_ioport_state_t state;
  memset(&state, 0, sizeof state);
  avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE(port), &state);
  return state;
}

// The UART's own console and its sleep while the firmware polls an empty receiver are off: the
// runner's output is its protocol, and the chip runs as fast as it can.
static void QuietUart(avr_t* avr) {
  uint32_t flags = 0;
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~(uint32_t)(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

int main(int argc, char** argv) {
  int reset = 1;
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--no-reset") == 0) {
    reset = 0;
    ++arg;
  }
  if (arg + 1 != argc) {
    fprintf(stderr, "usage: uno_runner [--no-reset] FIRMWARE.hex\n");
    return 2;
  }
  ihex_chunk_p chunks = NULL;
  const int count = read_ihex_chunks(argv[arg], &chunks);
  if (count < 1 || chunks[0].baseaddr != 0) {
    fprintf(stderr, "uno_runner: %s holds no firmware for the flash\n", argv[arg]);
    return 2;
  }
  avr_t* avr = avr_make_mcu_by_name("atmega328p");
  if (!avr || avr_init(avr) != 0) return 2;
  elf_firmware_t firmware;
  memset(&firmware, 0, sizeof firmware);
  strcpy(firmware.mmcu, "atmega328p");
  firmware.frequency = 16000000;
  firmware.flash = chunks[0].data;
  firmware.flashsize = chunks[0].size;
  avr_load_firmware(avr, &firmware);
  QuietUart(avr);

  int slave = -1;
  char name[256];
  if (openpty(&master, &slave, name, NULL, NULL) != 0) {
    perror("uno_runner: openpty");
    return 2;
  }
  // The port starts closed: the master then reads a hang-up until a program opens it.
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  printf("pty %s\n", name);
  fflush(stdout);

  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), FromUart,
                          NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), Xon,
                          NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), Xoff,
                          NULL);
  avr_irq_t* toUart = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  const char lampPorts[] = {'B', 'C'};
  for (int i = 0; i < 2; ++i) {
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(lampPorts[i]), IOPORT_IRQ_PIN_ALL), PinsChanged,
        NULL);
    avr_irq_register_notify(
        avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(lampPorts[i]), IOPORT_IRQ_DIRECTION_ALL),
        PinsChanged, NULL);
  }
  avr_irq_t* d2 = avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_PIN2);

  uint8_t pending[4096];
  size_t pendingStart = 0;
  size_t pendingEnd = 0;
  char command[64];
  size_t commandLength = 0;
  int pressed = 0;
  int lamps = -1;
  unsigned long steps = 0;
  for (;;) {
    const int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed) {
      printf("stopped %s\n", state == cpu_Done ? "done" : "crashed");
      return 1;
    }
    if (lampsChanged) {
      lampsChanged = 0;
      const avr_ioport_state_t b = State(avr, 'B');
      const avr_ioport_state_t c = State(avr, 'C');
      const int now = ((b.port & b.ddr) & 0x3F) | (((c.port & c.ddr) & 0x03) << 6);
      if (now != lamps) {
        lamps = now;
        printf("lamps %02x\n", lamps);
        fflush(stdout);
      }
    }
    if (++steps % 512 != 0) continue;

    // The switch: pressed pulls D2 low; released, the pin reads its pull-up (an input whose
    // PORT bit is set), and low without one, which the firmware would take for a press.
    const avr_ioport_state_t d = State(avr, 'D');
    const int pulledUp = !(d.ddr & 0x04) && (d.port & 0x04);
    const int level = pressed ? 0 : pulledUp;
    // simavr puts a PORT write on the pins' inputs too: what the switch holds is put back.
    if (level != (int)((d.pin >> 2) & 1)) avr_raise_irq(d2, (uint32_t)level);
    if (uartReady && pendingStart < pendingEnd) avr_raise_irq(toUart, pending[pendingStart++]);
    if (steps % 4096 != 0) continue;

    struct pollfd ask[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(ask, 2, 0) < 0) continue;
    const int nowOpen = !(ask[0].revents & POLLHUP);
    if (nowOpen && !portOpen) {
      // An Uno's USB chip pulls the reset line when the port opens.
      if (reset) {
        avr_reset(avr);
        QuietUart(avr);
        lampsChanged = 1;
      }
      pendingStart = pendingEnd = 0;
    }
    portOpen = nowOpen;
    if (portOpen && (ask[0].revents & POLLIN) && pendingStart == pendingEnd) {
      const ssize_t got = read(master, pending, sizeof pending);
      pendingStart = 0;
      pendingEnd = got > 0 ? (size_t)got : 0;
    }
    if (ask[1].revents & (POLLIN | POLLHUP)) {
      char byte;
      const ssize_t got = read(0, &byte, 1);
      if (got == 0) return 0;
      if (got == 1) {
        if (byte == '\n') {
          command[commandLength] = '\0';
          if (strcmp(command, "press") == 0) pressed = 1;
          if (strcmp(command, "release") == 0) pressed = 0;
          commandLength = 0;
        } else if (commandLength + 1 < sizeof command) {
          command[commandLength++] = byte;
        }
      }
    }
  }
}
