export function App() {
  return (
    <div className="flex h-screen flex-col bg-background text-foreground">
      <main className="flex flex-1 items-center justify-center">
        <h1 className="text-2xl font-semibold">Morvale</h1>
      </main>
    </div>
  );
}
