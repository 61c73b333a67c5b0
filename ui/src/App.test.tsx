import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { App } from "./App";

describe("App", () => {
  it("shows the start page", () => {
    render(<App />);
    expect(screen.getByText("Morvale")).toBeInTheDocument();
  });
});
