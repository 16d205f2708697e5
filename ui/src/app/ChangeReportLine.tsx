import './ChangeReportLine.css';

/**
 * The line of what the last change of the cursors took effect on, and when, beside the status line
 * of the page where it was made. Always in place, so that assistive technology announces each text.
 */
export function ChangeReportLine({ text }: { text: string }) {
  return (
    <p class="change-report" role="status">
      {text}
    </p>
  );
}
