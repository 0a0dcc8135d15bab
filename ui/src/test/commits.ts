// Which components render in React's commits, for tests that hold a change to what it must draw
// again. React tells a developer-tools hook, if one is installed before it loads, of every commit;
// this set-up file (run before any other) installs that hook. A component rendered in a commit
// when its props or its hooks' state differ from the commit before: a component React skips keeps
// both as they were.

interface Fiber {
  type: unknown;
  child: Fiber | null;
  sibling: Fiber | null;
  alternate: Fiber | null;
  memoizedProps: unknown;
  memoizedState: unknown;
}

interface FiberRoot {
  current: Fiber;
}

const roots = new Set<FiberRoot>();
const last = new WeakMap<Fiber, { props: unknown; state: unknown }>();
let recorded: string[] | null = null;

function nameOf(type: unknown): string | null {
  if (typeof type === "function") return (type as { displayName?: string }).displayName ?? type.name;
  if (typeof type === "object" && type !== null) {
    const wrapped = type as { render?: unknown; type?: unknown }; // forwardRef, memo
    return nameOf(wrapped.render ?? wrapped.type);
  }
  return null; // elements of the page itself, providers
}

function walk(first: Fiber | null, rendered: string[]) {
  for (let fiber = first; fiber; fiber = fiber.sibling) {
    const name = nameOf(fiber.type);
    if (name !== null) {
      const before = last.get(fiber) ?? (fiber.alternate && last.get(fiber.alternate));
      if (!before || before.props !== fiber.memoizedProps || before.state !== fiber.memoizedState) {
        rendered.push(name);
      }
      if (fiber.alternate) last.delete(fiber.alternate);
      last.set(fiber, { props: fiber.memoizedProps, state: fiber.memoizedState });
    }
    walk(fiber.child, rendered);
  }
}

Object.defineProperty(globalThis, "__REACT_DEVTOOLS_GLOBAL_HOOK__", {
  configurable: true,
  value: {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    onScheduleFiberRoot: () => {},
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
    onCommitFiberRoot: (_renderer: number, root: FiberRoot) => {
      roots.add(root);
      if (recorded) walk(root.current, recorded);
    },
  },
});

/** The names of the components rendered while `change` runs (wrap it in act), in order. */
export async function rendersDuring(change: () => unknown): Promise<string[]> {
  // What every mounted tree holds now is the "before" of the first commit recorded.
  for (const root of roots) walk(root.current, []);
  const names: string[] = [];
  recorded = names;
  try {
    await change();
  } finally {
    recorded = null;
  }
  return names;
}
