import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { MorvaleBridge } from "@/platform";
import { App } from "./App";

afterEach(() => {
  delete window.__MORVALE__;
  vi.restoreAllMocks();
});

describe("App", () => {
  it("shows the themed start page with the new project", () => {
    render(<App />);
    expect(screen.getByText("Untitled Project")).toBeInTheDocument();
    expect(screen.getByText("0 sections · 0 combinations")).toBeInTheDocument();
  });

  it("tells the user when a save fails, and closes the message on OK", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge: MorvaleBridge = {
      invoke: async (cmd) => {
        if (cmd === "plugin:dialog|save") return "/ro/p.vcproj";
        throw "Failed to write project file: Read-only file system (os error 30)";
      },
      listen: () => () => {},
      convertFileSrc: (p) => p,
    };
    window.__MORVALE__ = bridge;
    render(<App />);
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("The project was not saved");
    expect(dialog).toHaveTextContent("Failed to write project file: Read-only file system (os error 30)");
    await userEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
